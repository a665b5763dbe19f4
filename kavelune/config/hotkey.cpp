/*
 * Turns key texts into virtual-key codes and actions through constant tables and small parsers,
 * with no state kept between calls. Each public parser trims its text first, and lookups compare
 * exact lower-case names. The parsers consult different tables, so a name that one accepts may be
 * unknown to another. `build_key_action_map` goes the other way for configured groups: it writes
 * their actions as text with `key_action_text`, which `parse_key_action` can read back.
 */
#include "kavelune/config/hotkey.h"

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune::config {
namespace {

// Searched two ways: `punct_vk_of` goes by the names, `hotkey_key` by the character. A new row
// must list its character among its names too, or the two lookups disagree, and hotkeys know its
// word names only from `kHotkeyKeys`.
constexpr std::array<PunctKey, 11> kPunctKeys{{
    {{"backtick", "grave", "`"}, 192, '`'},
    {{"semicolon", ";", ""}, 186, ';'},
    {{"quote", "'", ""}, 222, '\''},
    {{"comma", ",", ""}, 188, ','},
    {{"period", ".", ""}, 190, '.'},
    {{"slash", "/", ""}, 191, '/'},
    {{"lbracket", "[", ""}, 219, '['},
    {{"rbracket", "]", ""}, 221, ']'},
    {{"backslash", "\\", ""}, 220, '\\'},
    {{"minus", "-", ""}, 189, '-'},
    {{"equal", "equals", "="}, 187, '='},
}};

struct NamedKey {
  std::string_view name;
  uint16_t vk;
};

// Keys that may trigger a mode or navigation action on their own.
constexpr NamedKey kTriggerKeys[] = {
    {"tab", 9},       {"pageup", 33},    {"pgup", 33},      {"prior", 33},    {"pagedown", 34},  {"pgdn", 34},
    {"next", 34},     {"up", 38},        {"down", 40},      {"left", 37},     {"right", 39},     {"home", 36},
    {"end", 35},      {"capslock", 20},  {"caps", 20},      {"lshift", 160},  {"rshift", 161},   {"lctrl", 162},
    {"lcontrol", 162}, {"rctrl", 163},   {"rcontrol", 163},
};

// Key names of the hotkey syntax.
constexpr NamedKey kHotkeyKeys[] = {
    {"up", 38},         {"down", 40},       {"left", 37},       {"right", 39},     {"home", 36},
    {"end", 35},        {"pgup", 33},       {"pageup", 33},     {"pgdn", 34},      {"pagedown", 34},
    {"ins", 45},        {"insert", 45},     {"del", 46},        {"delete", 46},    {"back", 8},
    {"backspace", 8},   {"tab", 9},         {"esc", 27},        {"escape", 27},    {"enter", 13},
    {"return", 13},     {"space", 32},      {"f1", 112},        {"f2", 113},       {"f3", 114},
    {"f4", 115},        {"f5", 116},        {"f6", 117},        {"f7", 118},       {"f8", 119},
    {"f9", 120},        {"f10", 121},       {"f11", 122},       {"f12", 123},      {"lshift", 160},
    {"rshift", 161},    {"lctrl", 162},     {"lcontrol", 162},  {"rctrl", 163},    {"rcontrol", 163},
    {"lalt", 164},      {"lmenu", 164},     {"ralt", 165},      {"rmenu", 165},    {"comma", 188},
    {"period", 190},    {"slash", 191},     {"semicolon", 186}, {"quote", 222},    {"minus", 189},
    {"hyphen", 189},    {"equal", 187},     {"equals", 187},    {"grave", 192},    {"backtick", 192},
    {"lbracket", 219},  {"rbracket", 221},  {"backslash", 220},
};

constexpr NamedKey kSideModifiers[] = {
    {"lshift", 160},    {"leftshift", 160},  {"left_shift", 160},  {"rshift", 161},    {"rightshift", 161},
    {"right_shift", 161}, {"lctrl", 162},    {"lcontrol", 162},    {"leftctrl", 162},  {"left_ctrl", 162},
    {"rctrl", 163},     {"rcontrol", 163},   {"rightctrl", 163},   {"right_ctrl", 163},
};

constexpr std::string_view kBuiltins[] = {"toggle_s2t",     "toggle_mode",    "toggle_punct",    "switch_engine",
                                          "open_settings",  "toggle_toolbar", "take_screenshot", "toggle_full_width"};

// Exact, case-sensitive search in table order, so callers pass text that has already been trimmed
// and lower-cased. Aliases are separate rows with the same code.
template <size_t N>
std::optional<uint16_t> find_key(const NamedKey (&table)[N], std::string_view name) {
  for (const NamedKey& key : table) {
    if (key.name == name) return key.vk;
  }
  return std::nullopt;
}

std::string normalise(std::string_view text) { return to_lower(trim(text)); }

std::optional<uint16_t> punct_vk_of(std::string_view lowered) {
  for (const PunctKey& key : kPunctKeys) {
    for (std::string_view name : key.names) {
      // Unused name slots are empty; without the first test an empty text would match the
      // semicolon row and give 186.
      if (!name.empty() && name == lowered) return key.vk;
    }
  }
  return std::nullopt;
}

// Only the side-neutral names count as modifiers. "lshift" gives nothing here, so `parse_hotkey`
// takes it as the key itself, code 160.
std::optional<uint16_t> modifier_flag(std::string_view part) {
  if (part == "shift") return kModShift;
  if (part == "ctrl" || part == "control") return kModCtrl;
  if (part == "alt") return kModAlt;
  if (part == "win" || part == "super") return kModWin;
  return std::nullopt;
}

// "0x41", "0x+41": at most 32 bits, of which a key code keeps the low 16. Code 0 is no key, so
// "0x0" and "0x10000" name none.
std::optional<uint16_t> hex_key(std::string_view part) {
  if (part.size() < 3 || !part.starts_with("0x")) return std::nullopt;
  std::string_view digits = part.substr(2);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is,
    // while leading zeros do no harm: "0x00000000041" gives 65.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  const auto vk = static_cast<uint16_t>(value & 0xFFFF);
  if (vk == 0) return std::nullopt;
  return vk;
}

// Expects one lower-cased part without spaces around it. A single character is settled in the
// first branch: 'e' becomes the code of 'E', 69, and a digit is its own character code. Longer
// parts are tried as names, then as hexadecimal.
std::optional<uint16_t> hotkey_key(std::string_view part) {
  if (part.size() == 1) {
    const char c = part[0];
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return static_cast<uint16_t>(c);
    for (const PunctKey& key : kPunctKeys) {
      if (key.character == c) return key.vk;
    }
    return std::nullopt;
  }
  if (std::optional<uint16_t> vk = find_key(kHotkeyKeys, part)) return vk;
  return hex_key(part);
}

// An unsigned 8-bit decimal: an optional "+", then digits, leading zeros allowed.
std::optional<uint8_t> parse_u8(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Stopping here keeps the value at 2559 or less, so a long run of digits cannot wrap around
    // into a valid number.
    if (value > 255) return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

// A bad number gives up the whole action as `None` instead of clamping the argument: "05" and "+5"
// give 5, while "0", "10" and "256" give `None`.
BoundKeyAction select_action(BoundKeyAction::Tag tag, std::string_view rest) {
  const std::optional<uint8_t> n = parse_u8(trim(rest));
  if (!n || *n < 1 || *n > 9) return {};
  return {tag, *n};
}

struct GroupKey {
  std::string_view key;
  BoundKeyAction action;
};

// Two keys switched on together by one configured name. The same name can stand in several tables,
// so what "comma_period" does depends on the list it was configured in.
struct KeyGroup {
  std::string_view name;
  GroupKey first, second;
};

using T = BoundKeyAction::Tag;

constexpr KeyGroup kSelectCharGroups[] = {
    {"comma_period", {"comma", {T::SelectChar, 1}}, {"period", {T::SelectChar, 2}}},
    {"minus_equal", {"minus", {T::SelectChar, 1}}, {"equal", {T::SelectChar, 2}}},
    {"brackets", {"lbracket", {T::SelectChar, 1}}, {"rbracket", {T::SelectChar, 2}}},
};
constexpr KeyGroup kPageGroups[] = {
    {"brackets", {"lbracket", {T::PagePrev}}, {"rbracket", {T::PageNext}}},
    {"comma_period", {"comma", {T::PagePrev}}, {"period", {T::PageNext}}},
    {"pageupdown", {"pageup", {T::PagePrev}}, {"pagedown", {T::PageNext}}},
    {"minus_equal", {"minus", {T::PagePrev}}, {"equal", {T::PageNext}}},
    {"shift_tab", {"shift+tab", {T::PagePrev}}, {"tab", {T::PageNext}}},
};
constexpr KeyGroup kHighlightGroups[] = {
    {"arrows", {"up", {T::HighlightUp}}, {"down", {T::HighlightDown}}},
    {"tab", {"shift+tab", {T::HighlightUp}}, {"tab", {T::HighlightDown}}},
};
constexpr KeyGroup kSelectGroups[] = {
    {"lrctrl", {"lctrl", {T::SelectCandidate, 2}}, {"rctrl", {T::SelectCandidate, 3}}},
    {"lrshift", {"lshift", {T::SelectCandidate, 2}}, {"rshift", {T::SelectCandidate, 3}}},
    {"comma_period", {"comma", {T::SelectCandidate, 2}}, {"period", {T::SelectCandidate, 3}}},
    {"semicolon_quote", {"semicolon", {T::SelectCandidate, 2}}, {"quote", {T::SelectCandidate, 3}}},
};

// Walks the configured names in their own order, not the table's, so of two groups that share keys
// the one listed first wins. An unknown name adds nothing, and a repeated one changes nothing.
template <size_t N>
void expand_groups(const std::vector<std::string>& names, const KeyGroup (&table)[N],
                   std::map<std::string, std::string>& out) {
  for (const std::string& name : names) {
    const std::string wanted = normalise(name);
    for (const KeyGroup& group : table) {
      if (group.name != wanted) continue;
      // try_emplace: an earlier group keeps the key.
      out.try_emplace(std::string(group.first.key), key_action_text(group.first.action));
      out.try_emplace(std::string(group.second.key), key_action_text(group.second.action));
    }
  }
}

}  // namespace

// The order of the calls is the precedence. With "shift_tab" as page group and "tab" as highlight
// group, the key "tab" gets "page_next" and the later highlight group finds it taken.
std::map<std::string, std::string> build_key_action_map(const KeysConfig& keys) {
  std::map<std::string, std::string> map;
  expand_groups(keys.select_char_keys, kSelectCharGroups, map);
  expand_groups(keys.page_keys, kPageGroups, map);
  expand_groups(keys.highlight_keys, kHighlightGroups, map);
  expand_groups(keys.select_key_groups, kSelectGroups, map);
  // Unlike the groups, a session action replaces what is there, so "none" can take a group key's
  // action away. Keys are stored in their own case and must be spelled as in the tables to replace
  // an entry.
  for (const auto& [key, action] : keys.session_actions) map.insert_or_assign(key, action);
  return map;
}

std::span<const PunctKey> punct_keys() { return kPunctKeys; }

// Splits at each "+" and takes every part as a modifier or the key. "Ctrl+Shift+E" sets flags 2
// and 1, together 3, then key 69. A part that is neither refuses the whole text.
std::optional<Hotkey> parse_hotkey(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  Hotkey hotkey;
  bool have_key = false;
  size_t start = 0;
  for (;;) {
    const size_t plus = text.find('+', start);
    const std::string part = normalise(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
    // Refuses "+a", "ctrl++a" and "ctrl+". As "+" always separates, it cannot itself be written as
    // the key.
    if (part.empty()) return std::nullopt;
    if (const std::optional<uint16_t> flag = modifier_flag(part)) {
      hotkey.modifiers |= *flag;
    } else {
      if (have_key) return std::nullopt;
      const std::optional<uint16_t> vk = hotkey_key(part);
      if (!vk) return std::nullopt;
      hotkey.vk = *vk;
      have_key = true;
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return std::nullopt;
  return hotkey;
}

std::optional<TriggerKey> parse_trigger_key(std::string_view text) {
  std::string lowered = normalise(text);
  std::string_view rest = lowered;
  TriggerKey key;
  if (rest.size() >= 6 && rest.starts_with("shift+")) {
    key.shift = true;
    // The outer trim left any spaces behind the "+", so "shift+  comma" needs this one. A bare
    // "shift+" leaves an empty name, which no table matches.
    rest = trim(rest.substr(6));
  }
  if (const std::optional<uint16_t> vk = find_key(kTriggerKeys, rest)) {
    key.vk = *vk;
    return key;
  }
  if (const std::optional<uint16_t> vk = punct_key_vk(rest)) {
    key.vk = *vk;
    key.punct = true;
    return key;
  }
  return std::nullopt;
}

std::optional<uint16_t> parse_side_modifier(std::string_view text) { return find_key(kSideModifiers, normalise(text)); }

std::optional<uint16_t> punct_key_vk(std::string_view text) { return punct_vk_of(normalise(text)); }

std::optional<uint16_t> key_name_to_vk(std::string_view text) {
  if (std::optional<uint16_t> vk = punct_key_vk(text)) return vk;
  const std::string lowered = normalise(text);
  if (lowered.size() == 1 && lowered[0] >= 'a' && lowered[0] <= 'z') {
    return static_cast<uint16_t>(lowered[0] - 'a' + 'A');
  }
  return std::nullopt;
}

BoundKeyAction parse_key_action(std::string_view text) {
  using Tag = BoundKeyAction::Tag;
  const std::string lowered = normalise(text);
  const std::string_view t = lowered;
  constexpr std::string_view kSelectCandidate = "select_candidate:";
  constexpr std::string_view kSelectChar = "select_char:";
  // The size test leaves a bare "select_candidate:" to the comparisons below, which end in `None`.
  // With text after the prefix, `select_action` decides alone.
  if (t.size() > kSelectCandidate.size() && t.starts_with(kSelectCandidate)) {
    return select_action(Tag::SelectCandidate, t.substr(kSelectCandidate.size()));
  }
  if (t.size() > kSelectChar.size() && t.starts_with(kSelectChar)) {
    return select_action(Tag::SelectChar, t.substr(kSelectChar.size()));
  }
  if (t == "page_prev") return {Tag::PagePrev};
  if (t == "page_next") return {Tag::PageNext};
  if (t == "highlight_up") return {Tag::HighlightUp};
  if (t == "highlight_down") return {Tag::HighlightDown};
  // Both names give one action, which `key_action_text` writes as "cancel": the action survives a
  // round trip, the word "clear" does not.
  if (t == "cancel" || t == "clear") return {Tag::Cancel};
  return {};
}

// Only the two selects write their argument; fmt prints a uint8_t as a number, so 2 becomes "2".
// Callers keep it within 1 to 9, since a select with any other number reads back as `None`.
std::string key_action_text(BoundKeyAction action) {
  using Tag = BoundKeyAction::Tag;
  switch (action.tag) {
    case Tag::None: return "none";
    case Tag::PagePrev: return "page_prev";
    case Tag::PageNext: return "page_next";
    case Tag::HighlightUp: return "highlight_up";
    case Tag::HighlightDown: return "highlight_down";
    case Tag::Cancel: return "cancel";
    case Tag::SelectCandidate: return fmt::format("select_candidate:{}", action.arg);
    case Tag::SelectChar: return fmt::format("select_char:{}", action.arg);
  }
  return "none";
}

// Prefixes are tried on the trimmed text in its own case, because ids are returned as written:
// "special:Emoji" keeps its capital, while "Mix:quick_mix" matches nothing. Only then is the text
// lower-cased for the fixed names.
HotkeyAction parse_hotkey_action(std::string_view text) {
  using Tag = HotkeyAction::Tag;
  text = trim(text);
  constexpr std::pair<std::string_view, Tag> kWithId[] = {
      {"mix:", Tag::Mix}, {"special:", Tag::Special}, {"toggle_schema:", Tag::ToggleSchema}};
  for (const auto& [prefix, tag] : kWithId) {
    if (!text.starts_with(prefix)) continue;
    const std::string_view id = trim(text.substr(prefix.size()));
    if (id.empty()) return {};
    return {tag, std::string(id)};
  }
  std::string lowered = to_lower(text);
  if (lowered == "temp_pinyin") return {Tag::TempPinyin};
  if (lowered == "temp_english") return {Tag::TempEnglish};
  for (std::string_view name : kBuiltins) {
    if (lowered == name) return {Tag::Builtin, std::move(lowered)};
  }
  return {};
}

}  // namespace kavelune::config
