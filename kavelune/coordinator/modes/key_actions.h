// kavelune/coordinator/modes/key_actions.h: the action bound to a single key, the outcome of
// deciding whether it applies, and the key characters the lead keys stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/config/hotkey.h"
#include "kavelune/coordinator/resources/key_actions.h"

namespace kavelune::coordinator::modes {

// Tags 0 to 6: None, TempPinyin, TempEnglish, Mix (mode id), Special (scheme id), ToggleSchema
// (target id), Action (the configuration's `Builtin`: a plain action name).
using KeyActionKind = config::HotkeyAction;
using KeyTag = config::HotkeyAction::Tag;

// "TempPinyin", "Mix(quick_mix)": the names log lines carry.
std::string key_action_debug(const KeyActionKind& kind);

using LetterKeyBinding = resources::LetterKeyBinding;

struct KeyActionResolution {
  enum class Outcome : uint8_t { NotBound, Ignored, Act };
  Outcome outcome = Outcome::NotBound;
  KeyActionKind kind;  // for Act
  friend bool operator==(const KeyActionResolution&, const KeyActionResolution&) = default;
};

// The unshifted US-layout character of the punctuation keys 186 to 192 and 219 to 222.
std::optional<char> punct_key_char(uint32_t vk);
// A punctuation key's character or a letter key's lower-case letter; none for other keys.
std::optional<char> trigger_char(uint32_t vk);
// The lead text a trigger key gives a mode: its trigger character, else `fallback`.
std::string lead_text(uint32_t vk, std::string_view fallback);

}  // namespace kavelune::coordinator::modes
