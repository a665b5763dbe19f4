// kavelune/keys/key_combo.h: key-combination texts such as "Ctrl+Shift+Esc" or "vk:0x1B".
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kavelune::keys {

struct KeyCombo {
  std::vector<uint32_t> modifiers;  // virtual keys in the order written, duplicates kept
  uint32_t key = 0;
  friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

// Parts separated by "+", each trimmed; all but the last name modifiers (shift, ctrl/control,
// alt/menu, win/cmd/meta/super in any case), the last a key: "vk:" or "VK:" and a hexadecimal
// code, a named key, f1 to f12, a digit, a punctuation name or character, or a letter. None for
// anything else, an empty part included.
std::optional<KeyCombo> parse_key_combo(std::string_view text);

}  // namespace kavelune::keys
