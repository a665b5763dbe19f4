// kavelune/coordinator/resources/key_actions.h: the action bound to a single unmodified key
// (a lead key): the active scheme's key_actions table first, then the user's keys.key_actions,
// then, for Z, the code table's z-key action.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/config/hotkey.h"

namespace kavelune::coordinator {
class Coordinator;
struct ConfigBundle;
}

namespace kavelune::coordinator::resources {

struct LetterKeyBinding {
  config::HotkeyAction kind;  // Tag::None: the key is bound to nothing on purpose
  bool from_schema = false;   // the scheme file or the z-key action, not keys.key_actions
  friend bool operator==(const LetterKeyBinding&, const LetterKeyBinding&) = default;
};

using KeyActionTable = std::map<std::string, std::string>;

// The bindings of the scheme's and the user's tables, parsed once: one entry per bound key.
class LeadKeyTable {
 public:
  LeadKeyTable() = default;
  LeadKeyTable(const KeyActionTable& scheme, const KeyActionTable& user);
  const LetterKeyBinding* find(uint32_t vk) const;

 private:
  std::vector<std::pair<uint32_t, LetterKeyBinding>> bound_;
};

// The binding of `vk` from the three tables, in their order of precedence; none: no binding.
std::optional<LetterKeyBinding> letter_key_binding(const KeyActionTable& scheme, const KeyActionTable& user,
                                                   std::string_view z_key_action, uint32_t vk);

// The same for the active scheme and the configuration `cfg`, read afresh.
std::optional<LetterKeyBinding> letter_key_action(Coordinator& c, const ConfigBundle& cfg, uint32_t vk);

// The same, from a table kept while the configuration snapshot, the active scheme's key_actions
// and (for Z) the active scheme's facts are the objects it was built from: each letter asks
// several times per key, and an edit of any of them builds a new object, so the answer follows
// every edit at the same key as reading afresh would.
class LeadKeys {
 public:
  std::optional<LetterKeyBinding> binding(Coordinator& c, const ConfigBundle& cfg, uint32_t vk);

 private:
  std::mutex mutex_;
  // Weak: a replaced snapshot is not kept alive, while its control block is, so a new snapshot
  // never passes for it.
  std::weak_ptr<const ConfigBundle> config_;
  std::shared_ptr<const KeyActionTable> scheme_;
  LeadKeyTable table_;
  std::shared_ptr<const void> facts_;  // the facts `z_` was parsed from
  config::HotkeyAction z_;
};

}  // namespace kavelune::coordinator::resources
