/*
 * Table-driven tests of the key-text parsers and of the expansion of key groups. Most tests loop
 * over rows of input text and expected value, so a new case is one more row, and the expected
 * codes are written as literals instead of being taken from the tables under test. Accepted and
 * refused inputs sit side by side, with an empty optional or a default-constructed action as the
 * refusal. The tests share no state and can run in any order.
 */
#include "kavelune/config/hotkey.h"

#include <gtest/gtest.h>

namespace kavelune::config {
namespace {

using Tag = BoundKeyAction::Tag;
using HTag = HotkeyAction::Tag;

// The first number is the sum of the flags, shift 1, ctrl 2, alt 4 and win 8:
// "control+alt+win+super+9" has 2 + 4 + 8 = 14, as win and super are one flag.
TEST(ParseHotkey, ModifiersAndOneKey) {
  struct Case {
    std::string_view text;
    std::optional<Hotkey> want;
  };
  // An empty optional is not the same as Hotkey{0, 0}: a refused text must yield no value at all.
  const std::optional<Hotkey> none;
  // Some refused rows sit one step past a limit: "f13" after the last function key in the table,
  // "0x100000000" after 32 bits. The wide semicolon is one character but three bytes in UTF-8, so
  // it is not looked up as a single character.
  for (const Case& c : std::initializer_list<Case>{
           {"Ctrl+Shift+E", Hotkey{3, 69}},
           {"a+ctrl", Hotkey{2, 65}},
           {"  shift + ctrl + shift + A ", Hotkey{3, 65}},
           {"control+alt+win+super+9", Hotkey{14, '9'}},
           {"e", Hotkey{0, 69}},
           {"ctrl+.", Hotkey{2, 190}},
           {"ctrl+shift+\\", Hotkey{3, 220}},
           {"ctrl+shift+]", Hotkey{3, 221}},
           {"ctrl+`", Hotkey{2, 192}},
           {"ctrl+equal", Hotkey{2, 187}},
           {"shift+space", Hotkey{1, 32}},
           {"ctrl+shift+F11", Hotkey{3, 122}},
           {"alt+F1", Hotkey{4, 112}},
           {"ralt", Hotkey{0, 165}},
           {"ctrl+Hyphen", Hotkey{2, 189}},
           {"win+0x41", Hotkey{8, 65}},
           {"0X1b", Hotkey{0, 0x1B}},
           {"0x10041", Hotkey{0, 65}},
           {"0xffffffff", Hotkey{0, 0xFFFF}},
           {"0x00000000041", Hotkey{0, 0x41}},
           {"", none},
           {"   ", none},
           {"ctrl+shift", none},
           {"ctrl+a+b", none},
           {"ctrl+number", none},
           {"ctrl++a", none},
           {"ctrl+", none},
           {"+a", none},
           {"0x+", none},
           {"alt+0x0", none},  // code 0 is no key
           {"0x10000", none},
           {"0x-", none},
           {"0x", none},
           {"0x-41", none},
           {"0x1g", none},
           {"0x100000000", none},
           {"f13", none},
           {"ctrl+；", none},
           {"ctrl+ab", none},
       }) {
    EXPECT_EQ(parse_hotkey(c.text), c.want) << '"' << c.text << '"';
  }
}

// The expected fields are code, shift, punct. "equals" sets the last because it is found among the
// punctuation rows, "prior" does not. "a" and "space" are keys to `parse_hotkey` but no trigger
// keys.
TEST(ParseTriggerKey, NamedAndPunctuationKeysWithOptionalShift) {
  struct Case {
    std::string_view text;
    std::optional<TriggerKey> want;
  };
  const std::optional<TriggerKey> none;
  for (const Case& c : std::initializer_list<Case>{
           {"Shift+Tab", TriggerKey{9, true, false}},
           {"shift+;", TriggerKey{186, true, true}},
           {"shift+  Comma", TriggerKey{188, true, true}},
           {" semicolon ", TriggerKey{186, false, true}},
           {"prior", TriggerKey{33, false, false}},
           {"CAPS", TriggerKey{20, false, false}},
           {"rcontrol", TriggerKey{163, false, false}},
           {"equals", TriggerKey{187, false, true}},
           {"`", TriggerKey{192, false, true}},
           {"shift+a", none},
           {"a", none},
           {"shift+", none},
           {"space", none},
           {"ctrl+tab", none},
       }) {
    EXPECT_EQ(parse_trigger_key(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(KeyNames, SideModifiersPunctuationAndLetters) {
  EXPECT_EQ(parse_side_modifier("Left_Shift"), 160);
  EXPECT_EQ(parse_side_modifier(" rightshift "), 161);
  EXPECT_EQ(parse_side_modifier("LCONTROL"), 162);
  EXPECT_EQ(parse_side_modifier("right_ctrl"), 163);
  // Aliases are listed one by one, not built from parts: "leftctrl" and "lcontrol" are known,
  // "leftcontrol" is not.
  EXPECT_EQ(parse_side_modifier("leftcontrol"), std::nullopt);
  EXPECT_EQ(parse_side_modifier("lalt"), std::nullopt);

  EXPECT_EQ(key_name_to_vk("Z"), 90);
  EXPECT_EQ(key_name_to_vk("equals"), 187);
  EXPECT_EQ(key_name_to_vk(" / "), 191);
  EXPECT_EQ(key_name_to_vk("1"), std::nullopt);
  EXPECT_EQ(key_name_to_vk("tab"), std::nullopt);

  // Every name of every punctuation row finds its row, and the character is one of its names.
  ASSERT_EQ(punct_keys().size(), 11u);
  for (const PunctKey& key : punct_keys()) {
    bool character_named = false;
    for (std::string_view name : key.names) {
      if (name.empty()) continue;
      EXPECT_EQ(punct_key_vk(name), key.vk) << name;
      // The character has no terminator, so the view is given its length, 1. Or-ing keeps a match
      // found in an earlier slot.
      character_named |= name == std::string_view(&key.character, 1);
    }
    // Holds the two lookups together: hotkeys find a row by its character, `punct_key_vk` by its
    // names.
    EXPECT_TRUE(character_named) << key.character;
  }
  EXPECT_EQ(punct_key_vk("Grave"), 192);
  EXPECT_EQ(punct_key_vk("hyphen"), std::nullopt);  // a hotkey name only
}

// The select rows try 0 and 10, just outside the range, and 256, which would wrap to 0 in eight
// bits. An expected {} also has argument 0, so a refused select must not leave its number behind.
TEST(ParseKeyAction, NamesAndNumberedSelects) {
  struct Case {
    std::string_view text;
    BoundKeyAction want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"page_prev", {Tag::PagePrev}},
           {" PAGE_NEXT ", {Tag::PageNext}},
           {"highlight_up", {Tag::HighlightUp}},
           {"highlight_down", {Tag::HighlightDown}},
           {"cancel", {Tag::Cancel}},
           {"Clear", {Tag::Cancel}},
           {"select_candidate:05", {Tag::SelectCandidate, 5}},
           {"select_candidate:+9", {Tag::SelectCandidate, 9}},
           {"SELECT_CHAR: 2", {Tag::SelectChar, 2}},
           {"select_candidate:0", {}},
           {"select_candidate:10", {}},
           {"select_candidate:256", {}},
           {"select_candidate:-1", {}},
           {"select_candidate: ", {}},
           {"select_candidate:", {}},
           {"select_char:x", {}},
           {"none", {}},
           {"page_up", {}},
       }) {
    EXPECT_EQ(parse_key_action(c.text), c.want) << '"' << c.text << '"';
  }
  // The text form reads back as the same action.
  for (const BoundKeyAction a : {BoundKeyAction{Tag::None}, BoundKeyAction{Tag::PagePrev}, BoundKeyAction{Tag::Cancel},
                                 BoundKeyAction{Tag::SelectCandidate, 3}, BoundKeyAction{Tag::SelectChar, 1}}) {
    EXPECT_EQ(parse_key_action(key_action_text(a)), a) << key_action_text(a);
  }
  // The round trip would still pass if reader and writer changed together; this fixes the written
  // text itself.
  EXPECT_EQ(key_action_text({Tag::SelectCandidate, 2}), "select_candidate:2");
}

// Ids come back trimmed but in their own case, fixed names lower-cased: "TOGGLE_PUNCT" must give
// "toggle_punct".
TEST(ParseHotkeyAction, PrefixesKeepTheirCaseNamesDoNot) {
  struct Case {
    std::string_view text;
    HotkeyAction want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"mix: quick_mix ", {HTag::Mix, "quick_mix"}},
           {"special:Emoji", {HTag::Special, "Emoji"}},
           {" toggle_schema:wubi86", {HTag::ToggleSchema, "wubi86"}},
           {"temp_pinyin", {HTag::TempPinyin}},
           {"Temp_English", {HTag::TempEnglish}},
           {"TOGGLE_PUNCT", {HTag::Builtin, "toggle_punct"}},
           {"take_screenshot", {HTag::Builtin, "take_screenshot"}},
           {"toggle_full_width", {HTag::Builtin, "toggle_full_width"}},
           {"Mix:quick_mix", {}},
           {"special:", {}},
           {"mix:   ", {}},
           {"add_word", {}},
           {"", {}},
       }) {
    EXPECT_EQ(parse_hotkey_action(c.text), c.want) << '"' << c.text << '"';
  }
}

TEST(BuildKeyActionMap, ExpandsGroupsInListOrderThenSessionActions) {
  using Map = std::map<std::string, std::string>;
  // Fixes the default groups of KeysConfig along with their expansion, so changing a default
  // breaks this map too.
  EXPECT_EQ(build_key_action_map(KeysConfig{}), (Map{{"down", "highlight_down"},
                                                     {"equal", "page_next"},
                                                     {"minus", "page_prev"},
                                                     {"pagedown", "page_next"},
                                                     {"pageup", "page_prev"},
                                                     {"quote", "select_candidate:3"},
                                                     {"semicolon", "select_candidate:2"},
                                                     {"shift+tab", "highlight_up"},
                                                     {"tab", "highlight_down"},
                                                     {"up", "highlight_up"}}));

  KeysConfig keys;
  keys.select_char_keys = {"comma_period", " Brackets "};
  keys.page_keys = {"shift_tab", "comma_period", "unknown"};  // comma/period already select chars
  // Both keys of this group are already taken by "shift_tab", so it adds nothing.
  keys.highlight_keys = {"tab"};
  keys.select_key_groups = {"lrshift"};
  // "tab" replaces the "page_next" it got from its group; "f5" belongs to no group and is simply
  // added.
  keys.session_actions = {{"tab", "none"}, {"f5", "cancel"}};
  const Map map = build_key_action_map(keys);
  EXPECT_EQ(map, (Map{{"comma", "select_char:1"},
                      {"f5", "cancel"},
                      {"lbracket", "select_char:1"},
                      {"lshift", "select_candidate:2"},
                      {"period", "select_char:2"},
                      {"rbracket", "select_char:2"},
                      {"rshift", "select_candidate:3"},
                      {"shift+tab", "page_prev"},
                      {"tab", "none"}}));
  // "none" stays in the map as an entry instead of removing the key, and reads back as no action.
  EXPECT_EQ(parse_key_action(map.at("tab")), BoundKeyAction{});
}

}  // namespace
}  // namespace kavelune::config
