// kavelune/coordinator/resources/key_actions.h: the action bound to a single unmodified key
// (a lead key): the active scheme's key_actions table first, then the user's keys.key_actions,
// then, for Z, the code table's z-key action.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/config/hotkey.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

struct LetterKeyBinding {
  config::HotkeyAction kind;  // Tag::None: the key is bound to nothing on purpose
  bool from_schema = false;   // the scheme file or the z-key action, not keys.key_actions
  friend bool operator==(const LetterKeyBinding&, const LetterKeyBinding&) = default;
};

using KeyActionTable = std::map<std::string, std::string>;

// The binding of `vk` from the three tables, in their order of precedence; none: no binding.
std::optional<LetterKeyBinding> letter_key_binding(const KeyActionTable& scheme, const KeyActionTable& user,
                                                   std::string_view z_key_action, uint32_t vk);

// The same for the active scheme and the current configuration (the scheme's table is read
// once per scheme and cached by the engine manager).
std::optional<LetterKeyBinding> letter_key_action(Coordinator& c, uint32_t vk);

}  // namespace kavelune::coordinator::resources
