#include "kavelune/coordinator/config_bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "kavelune/base/log_capture.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_migrate.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_testing.h"

namespace kavelune::coordinator {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint32_t kBundleCtrl = kPackedCtrl;
constexpr uint32_t kBundleShift = kPackedShift;

// The shipped defaults, read the way the service reads them: through the loader, over the
// source tree's data folder.
config::Config shipped_config_config_bundle_test() {
  const char* root = std::getenv("KV_TEST_DATA");
  config::ConfigFolders folders;
  if (root) folders.system = fs::path(root) / "data";
  auto loaded = config::load_config(folders);
  EXPECT_TRUE(loaded.has_value());
  return loaded.value_or(config::Config{});
}

TEST(ConfigBundle, DefaultKeyDownHotkeysInOrder) {
  const ConfigBundle b = compile_config_bundle(shipped_config_config_bundle_test(), {});
  std::vector<HotkeyEntry> want = {
      {"switch_engine", kBundleCtrl | kBundleShift | 'E', kBundleCtrl | kBundleShift | 'E'},
      {"toggle_full_width", kBundleShift | 0x20, kBundleShift | 0x20},
      {"toggle_toolbar", kBundleCtrl | kBundleShift | 0xDC, kBundleCtrl | kBundleShift | 0xDC},
      {"open_settings", kBundleCtrl | kBundleShift | 0xDD, kBundleCtrl | kBundleShift | 0xDD},
      {"take_screenshot", kBundleCtrl | kBundleShift | 0x7A, kBundleCtrl | kBundleShift | 0x7A},
      {"toggle_punct", kBundleCtrl | 0xBE | kMarkerBit30, kBundleCtrl | 0xBE},
      {"add_word", kBundleCtrl | 0xBB | kMarkerBit29 | kMarkerBit30, kBundleCtrl | 0xBB},
      {"open_add_word_dialog", kBundleCtrl | kBundleShift | 0xBB | kMarkerBit29 | kMarkerBit30, kBundleCtrl | kBundleShift | 0xBB},
      {"toggle_s2t", kBundleCtrl | kBundleShift | 'J' | kMarkerBit30, kBundleCtrl | kBundleShift | 'J'},
  };
  for (uint32_t flags : {kBundleCtrl, kBundleCtrl | kBundleShift}) {
    for (uint32_t d = 0; d <= 9; ++d) want.push_back({"", (flags | (0x30 + d)) | kMarkerBit31, flags | (0x30 + d)});
  }
  // The key-table keys in key-name order: down, equal, minus, pagedown, pageup, quote,
  // semicolon, shift+tab, tab, up.
  for (uint32_t key : {0x28u, 0xBBu, 0xBDu, 0x22u, 0x21u, 0xDEu, 0xBAu, kBundleShift | 0x09u, 0x09u, 0x26u}) {
    want.push_back({"", key | kMarkerBit28, key});
  }
  EXPECT_THAT(b.key_down_hotkeys, ElementsAreArray(want));
  EXPECT_THAT(b.key_up_hotkeys, ElementsAre(HotkeyEntry{"toggle_mode", kLoneLeftShift, kLoneLeftShift},
                                            HotkeyEntry{"toggle_mode", kLoneRightShift, kLoneRightShift}));
  // activate_ime (ctrl+shift+[) goes to the system's direct-switch entries, never to the client.
  for (const HotkeyEntry& e : b.key_down_hotkeys) EXPECT_NE(e.key, kBundleCtrl | kBundleShift | 0xDB);
}

TEST(ConfigBundle, DefaultKeyTable) {
  const ConfigBundle b = compile_config_bundle(shipped_config_config_bundle_test(), {});
  EXPECT_THAT(b.key_table, ElementsAre(KeyBinding{0x28, 4, 0, 0, 0},   // down highlight_down
                                       KeyBinding{0xBB, 2, 0, 0, 1},   // equal page_next
                                       KeyBinding{0xBD, 1, 0, 0, 1},   // minus page_prev
                                       KeyBinding{0x22, 2, 0, 0, 0},   // pagedown page_next
                                       KeyBinding{0x21, 1, 0, 0, 0},   // pageup page_prev
                                       KeyBinding{0xDE, 6, 3, 0, 1},   // quote select_candidate 3
                                       KeyBinding{0xBA, 6, 2, 0, 1},   // semicolon select_candidate 2
                                       KeyBinding{0x09, 3, 0, 1, 0},   // shift+tab highlight_up
                                       KeyBinding{0x09, 4, 0, 0, 0},   // tab highlight_down
                                       KeyBinding{0x26, 3, 0, 0, 0})); // up highlight_up
  // The default pairs and jump-out setting come through as well.
  EXPECT_EQ(b.chinese_pairs.size(), 9u);
  EXPECT_THAT(b.english_pairs, ElementsAre(CharPair{'(', ')'}, CharPair{'[', ']'}, CharPair{'{', '}'},
                                           CharPair{'"', '"'}, CharPair{'\'', '\''}));
  EXPECT_TRUE(b.jump_out_keys.empty());
  EXPECT_TRUE(b.jump_out_right_symbol);
}

// A configuration that compiles to nothing but the fixed hotkeys and the key table.
config::Config quiet_config() {
  config::Config config;
  config.keys.toggle_mode_keys.clear();
  config.keys.pin_candidate = config.keys.delete_candidate = "";
  return config;
}

// The entries that follow the nine fixed default hotkeys and carry an action.
std::vector<HotkeyEntry> added_actions(const ConfigBundle& b) {
  std::vector<HotkeyEntry> out(b.key_down_hotkeys.begin() + 9, b.key_down_hotkeys.end());
  std::erase_if(out, [](const HotkeyEntry& e) { return e.action.empty(); });
  return out;
}

TEST(ConfigBundle, KeyActionsBoundToCombinations) {
  struct Case {
    std::string key, action;
    std::vector<HotkeyEntry> down, up;
    std::string warning;
  };
  const uint32_t ctrl1 = kBundleCtrl | '1';
  const std::vector<Case> cases = {
      {"ctrl+1", "toggle_schema:pinyin", {{"toggle_schema:pinyin", ctrl1, ctrl1}}, {}, ""},
      {"ctrl+1", "  special: 符号 ", {{"enter_special:符号", ctrl1 | kMarkerBit29 | kMarkerBit30, ctrl1}}, {}, ""},
      {"ctrl+1", "temp_english", {}, {}, "keys.key_actions: 组合键不支持动词 temp_english（键 ctrl+1），忽略"},
      {"ctrl+1", "toggle_schema:", {}, {}, "组合键不支持动词 toggle_schema:（键 ctrl+1）"},
      {"ctrl+1", "special:  ", {}, {}, "组合键不支持动词 special:（键 ctrl+1）"},
      {"ctrl+1", "Special:x", {}, {}, "组合键不支持动词 Special:x"},
      {"lshift", "temp_pinyin", {}, {{"schema_bound", kLoneLeftShift, kLoneLeftShift}}, ""},
      {"rctrl", "anything", {}, {{"schema_bound", kLoneRightCtrl, kLoneRightCtrl}}, ""},
      {"z", "temp_pinyin", {}, {}, ""},
      {"ctrl+nosuchkey", "temp_pinyin", {}, {}, "keys.key_actions: 键 ctrl+nosuchkey 解析失败，忽略"},
      {"ctrl+2", "   ", {}, {}, ""},
  };
  for (const Case& c : cases) {
    testing::LogCapture log("warn");
    config::Config config = quiet_config();
    config.keys.key_actions = {{c.key, c.action}};
    const ConfigBundle b = compile_config_bundle(config, {});
    EXPECT_EQ(added_actions(b), c.down) << c.key << " = " << c.action;
    EXPECT_EQ(b.key_up_hotkeys, c.up) << c.key << " = " << c.action;
    if (c.warning.empty()) {
      EXPECT_THAT(log.lines(), IsEmpty()) << c.key << " = " << c.action;
    } else {
      EXPECT_TRUE(log.has(c.warning)) << c.warning;
    }
  }
}

TEST(ConfigBundle, SchemeHotkeysSortedByIdAndSkippedWhenUnusable) {
  config::Config config = quiet_config();
  config.keys.schema_hotkeys = {{"wubi86_pinyin", "ctrl+3"}, {"wubi86", "ctrl+2"}, {"", "ctrl+4"},
                                {"pinyin", "nonsense+"}, {"abc", "Ctrl+Alt+1"}};
  EXPECT_THAT(added_actions(compile_config_bundle(config, {})),
              ElementsAre(HotkeyEntry{"switch_schema:abc", kBundleCtrl | kPackedAlt | '1', kBundleCtrl | kPackedAlt | '1'},
                          HotkeyEntry{"switch_schema:wubi86", kBundleCtrl | '2', kBundleCtrl | '2'},
                          HotkeyEntry{"switch_schema:wubi86_pinyin", kBundleCtrl | '3', kBundleCtrl | '3'}));
}

TEST(ConfigBundle, CandidateDigitsOnlyForTheNumberForms) {
  struct Case {
    std::string pin, del;
    std::vector<uint32_t> flags;  // one group of ten digits per entry
  };
  for (const Case& c : std::initializer_list<Case>{{"Ctrl+Number", "", {kBundleCtrl}},
                                                   {" ctrl+shift+number ", "ctrl+number", {kBundleCtrl | kBundleShift, kBundleCtrl}},
                                                   {"ctrl+p", "ctrl+shift+p", {}}}) {
    config::Config config = quiet_config();
    config.keys.pin_candidate = c.pin;
    config.keys.delete_candidate = c.del;
    std::vector<HotkeyEntry> want;
    for (uint32_t flags : c.flags) {
      for (uint32_t d = 0; d <= 9; ++d) want.push_back({"", flags | (0x30 + d) | kMarkerBit31, flags | (0x30 + d)});
    }
    const ConfigBundle b = compile_config_bundle(config, {});
    std::vector<HotkeyEntry> digits;
    for (const HotkeyEntry& e : b.key_down_hotkeys) {
      if (e.code & kMarkerBit31) digits.push_back(e);
    }
    EXPECT_EQ(digits, want) << c.pin << " / " << c.del;
  }
}

TEST(ConfigBundle, ToggleModeKeysAndSchemeBoundModifiers) {
  testing::LogCapture log("debug");
  config::Config config = quiet_config();
  config.keys.toggle_mode_keys = {"LShift", "capslock", "shift", " RCONTROL "};
  const ConfigBundle b = compile_config_bundle(config, {0x14, 0xA1, 0xA2, 0x41});
  EXPECT_THAT(b.key_up_hotkeys, ElementsAre(HotkeyEntry{"toggle_mode", kLoneLeftShift, kLoneLeftShift},
                                            HotkeyEntry{"toggle_mode", kLoneCapsLock, kLoneCapsLock},
                                            HotkeyEntry{"toggle_mode", kLoneRightCtrl, kLoneRightCtrl},
                                            HotkeyEntry{"schema_bound", kLoneRightShift, kLoneRightShift},
                                            HotkeyEntry{"schema_bound", kLoneLeftCtrl, kLoneLeftCtrl}));
  // The count is taken before the scheme-bound entries join.
  EXPECT_TRUE(log.has(fmt::format("Compiled hotkeys: {} key_down, 3 key_up", b.key_down_hotkeys.size())));
}

TEST(ConfigBundle, SessionActions) {
  testing::LogCapture log("warn");
  config::Config config = quiet_config();
  config.keys.page_keys.clear();
  config.keys.highlight_keys.clear();
  config.keys.select_key_groups.clear();
  config.keys.session_actions = {{"capslock", "page_next"},
                                 {"Tab", "highlight_up"},
                                 {"tab", "highlight_down"},
                                 {"shift+comma", "select_char:2"},
                                 {"f5", "page_prev"},
                                 {"up", "Jump"},
                                 {"down", "None"}};
  const ConfigBundle b = compile_config_bundle(config, {});
  EXPECT_THAT(b.key_up_hotkeys,
              ElementsAre(HotkeyEntry{"session_action", kLoneCapsLock | kMarkerBit31, kLoneCapsLock}));
  // Capital letters sort first: the row of "Tab" comes before the row of "tab".
  EXPECT_THAT(b.key_table, ElementsAre(KeyBinding{0x09, 3, 0, 0, 0}, KeyBinding{0x14, 2, 0, 0, 0},
                                       KeyBinding{0xBC, 7, 2, 1, 1}, KeyBinding{0x09, 4, 0, 0, 0}));
  EXPECT_TRUE(log.has("keys.session_actions[\"up\"] = \"Jump\"：动词无法识别，该绑定被忽略。"));
  EXPECT_TRUE(log.has("keys.session_actions[\"f5\"]：键名无法识别，该绑定被忽略。"));
  EXPECT_FALSE(log.has("[\"down\"]"));
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(ConfigBundle, PairsAndJumpOutKeys) {
  config::Config config = quiet_config();
  config.input.auto_pair.chinese_pairs = {"「」", "（）", "《》》", "“", "𠀀a"};
  config.input.auto_pair.jump_out_keys = {"Enter", " esc ", "right_symbol", "f5", "return"};
  const ConfigBundle b = compile_config_bundle(config, {});
  EXPECT_THAT(b.chinese_pairs, ElementsAre(CharPair{U'「', U'」'}, CharPair{U'（', U'）'}, CharPair{0x20000, 'a'}));
  EXPECT_THAT(b.jump_out_keys, ElementsAre(13u, 27u));
  EXPECT_TRUE(b.jump_out_right_symbol);
  EXPECT_TRUE(b.is_jump_out_key(27));
  EXPECT_FALSE(b.is_jump_out_key(32));
  config.input.auto_pair.jump_out_keys = {"space", "tab"};
  const ConfigBundle c = compile_config_bundle(config, {});
  EXPECT_THAT(c.jump_out_keys, ElementsAre(9u, 32u));
  EXPECT_FALSE(c.jump_out_right_symbol);
}

TEST(ConfigBundle, CustomEnglishPunctuation) {
  config::Config config = quiet_config();
  config.input.punct.custom_mappings = {{"\"1", {"a", "b", "c", "“"}},
                                        {"'2", {"a", "b", "c", "’"}},
                                        {"!", {"a", "b", "c", "！"}},
                                        {";", {"a", "b", "c", ""}},
                                        {":", {"a", "b", "c"}},
                                        {"ab", {"a", "b", "c", "x"}},
                                        {"\"3", {"a", "b", "c", "x"}}};
  config.input.symbol.english_chars = ". ,\t.";
  EXPECT_THAT(compile_config_bundle(config, {}).custom_en_punct, IsEmpty());
  config.input.punct.custom_enabled = true;
  EXPECT_THAT(compile_config_bundle(config, {}).custom_en_punct, ElementsAre(0x21u, 0x22u, 0x27u));
  config.input.symbol.english_mode = true;
  const ConfigBundle b = compile_config_bundle(config, {});
  EXPECT_THAT(b.custom_en_punct, ElementsAre(0x21u, 0x22u, 0x27u, 0x2Cu, 0x2Eu));
  EXPECT_TRUE(b.has_custom_en_punct(U','));
  EXPECT_FALSE(b.has_custom_en_punct(U';'));
}

TEST(ConfigBundle, KeepsTheMigratedConfiguration) {
  config::Config config;
  config.ui.candidate.per_page = 0;
  const ConfigBundle b = compile_config_bundle(config, {});
  EXPECT_EQ(b.config.ui.candidate.per_page, 7u);
  config::Config again = b.config;
  config::migrate_config(again);
  EXPECT_EQ(again, b.config);
}

TEST(CollectSchemaBoundModifiers, SideModifiersOfEveryAvailableScheme) {
  engine::testing::DataFolder f;
  f.write_file("t.dict.yaml", "---\nname: t\nversion: \"1\"\n...\n工\ta\t100\n");
  const auto scheme = [](std::string_view id, std::string_view actions) {
    return fmt::format("[schema]\nid = \"{}\"\nname = \"n\"\n\n[engine]\ntype = \"codetable\"\n\n[[dictionaries]]\n"
                       "id = \"main\"\npath = \"t.dict.yaml\"\ndefault = true\n\n[key_actions]\n{}\n",
                       id, actions);
  };
  f.write_scheme("a", scheme("a", "lshift = \"temp_pinyin\"\n\"ctrl+1\" = \"special:x\"\nz = \"temp_english\""));
  f.write_scheme("b", scheme("b", "Right_Ctrl = \"none\"\nlshift = \"mix:q\""));
  f.write_scheme("c", scheme("c", "rshift = \"temp_pinyin\""));
  f.settings.active = "a";
  f.settings.available = {"a", "b"};
  engine::EngineManager engines(f.settings, f.resource, nullptr);
  EXPECT_THAT(collect_schema_bound_modifiers(engines), ElementsAre(0xA0u, 0xA3u));
  const auto bundle = build_config_bundle(quiet_config(), engines);
  EXPECT_THAT(bundle->key_up_hotkeys,
              ElementsAre(HotkeyEntry{"schema_bound", kLoneLeftShift, kLoneLeftShift},
                          HotkeyEntry{"schema_bound", kLoneRightCtrl, kLoneRightCtrl}));
}

TEST(ConfigBundle, CommentTemplatesParsedPerModeAndLayout) {
  config::Config c;
  c.ui.candidate.comment_template_horizontal = "h";
  c.ui.candidate.comment_template_vertical = "v";
  c.input.temp_pinyin.comment_template_vertical = "pv";  // no horizontal one: the window's
  c.input.temp_english.comment_template_horizontal = "";  // an empty one of its own still wins
  c.input.url.comment_template_horizontal = "uh";
  c.input.url.comment_template_vertical = "uv";
  c.schema.mix_modes.resize(2);
  c.schema.mix_modes[1].comment_template_vertical = "mv";
  const ConfigBundle b = compile_config_bundle(c, {});
  const std::string want[4][2] = {{"h", "v"}, {"h", "pv"}, {"", "v"}, {"uh", "uv"}};
  const std::string want_mix[2][2] = {{"h", "v"}, {"h", "mv"}};
  ASSERT_EQ(b.mix_comment_templates.size(), 2u);
  for (size_t vertical = 0; vertical < 2; ++vertical) {
    for (size_t mode = 0; mode < 4; ++mode) {
      EXPECT_EQ(b.comment_templates[mode][vertical], parse_comment_template(want[mode][vertical])) << mode << vertical;
    }
    for (size_t row = 0; row < 2; ++row) {
      EXPECT_EQ(b.mix_comment_templates[row][vertical], parse_comment_template(want_mix[row][vertical])) << row << vertical;
    }
  }
}

}  // namespace
}  // namespace kavelune::coordinator
