// kavelune/config/hotkey.h: key texts of the configuration as key codes and actions.
//
// Key codes are Windows virtual-key codes. Every parser is total: text it cannot use gives no
// key or no action, and the caller decides what to log. Texts are trimmed and compared
// lower-cased (full Unicode), except the prefixes and ids of `parse_hotkey_action`.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/base/key_codes.h"
#include "kavelune/config/config_keys.h"

namespace kavelune::config {

using kavelune::kModAlt;
using kavelune::kModCtrl;
using kavelune::kModShift;
using kavelune::kModWin;

struct Hotkey {
  uint16_t modifiers = 0;  // kModShift | kModCtrl | kModAlt | kModWin
  uint16_t vk = 0;
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

// A single trigger key, optionally with Shift.
struct TriggerKey {
  uint32_t vk = 0;
  bool shift = false;  // the text began with "shift+"
  bool punct = false;  // found among the punctuation keys rather than the named keys
  friend bool operator==(const TriggerKey&, const TriggerKey&) = default;
};

// One row of the punctuation keys: its names (the last is the character itself), its code and
// the character it types.
struct PunctKey {
  std::array<std::string_view, 3> names;  // unused slots are empty
  uint16_t vk;
  char character;
};
std::span<const PunctKey> punct_keys();

// A candidate-navigation action; the argument is used by the two select actions only (1 to 9).
struct BoundKeyAction {
  enum class Tag : uint8_t {
    None = 0,
    PagePrev = 1,
    PageNext = 2,
    HighlightUp = 3,
    HighlightDown = 4,
    Cancel = 5,
    SelectCandidate = 6,
    SelectChar = 7,
  };
  Tag tag = Tag::None;
  uint8_t arg = 0;
  friend bool operator==(const BoundKeyAction&, const BoundKeyAction&) = default;
};

// "page_next", "select_candidate:2", "none": the text `parse_key_action` reads back.
std::string key_action_text(BoundKeyAction action);

struct HotkeyAction {
  enum class Tag : uint8_t {
    None = 0,
    TempPinyin = 1,
    TempEnglish = 2,
    Mix = 3,           // arg: the mix-mode id
    Special = 4,       // arg: the target id
    ToggleSchema = 5,  // arg: the scheme id
    Builtin = 6,       // arg: the lower-cased command name, e.g. "toggle_punct"
  };
  Tag tag = Tag::None;
  std::string arg;
  friend bool operator==(const HotkeyAction&, const HotkeyAction&) = default;
};

// "ctrl+shift+e": modifiers in any order and exactly one key (a letter, a digit, a punctuation
// character, a key name or a hexadecimal code "0x41", of which the low 16 bits count).
std::optional<Hotkey> parse_hotkey(std::string_view text);
// "tab", "shift+tab", "semicolon", "shift+;": a named or punctuation key, optionally with Shift.
std::optional<TriggerKey> parse_trigger_key(std::string_view text);
// "lshift", "right_ctrl": a left or right Shift or Ctrl key.
std::optional<uint16_t> parse_side_modifier(std::string_view text);
// A name of the punctuation keys: "comma", ",", "equals".
std::optional<uint16_t> punct_key_vk(std::string_view text);
// A punctuation key name or a single letter; digits are not accepted.
std::optional<uint16_t> key_name_to_vk(std::string_view text);
// "page_prev", "clear", "select_char:2"; anything else is `None`.
BoundKeyAction parse_key_action(std::string_view text);
// The candidate-navigation keys of a configuration, key text to action text: the named groups
// of `select_char_keys`, `page_keys`, `highlight_keys` and `select_key_groups` expanded in that
// order (a key keeps the first action it gets), then `session_actions` laid over them as given.
std::map<std::string, std::string> build_key_action_map(const KeysConfig& keys);
// "temp_pinyin", "mix:quick_mix", "toggle_schema:wubi86", "toggle_s2t"; anything else is `None`.
HotkeyAction parse_hotkey_action(std::string_view text);

}  // namespace kavelune::config
