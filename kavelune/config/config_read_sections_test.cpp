// Reading the [input], [keys], [ui], [stats], [debug] and [mobile] sections.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include "kavelune/base/toml.h"

#include "kavelune/config/config_read.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

using testing::parse_toml;

struct AcceptedConfigReadSectionsTest {
  std::string_view toml;
  std::function<void(Config&)> expect;  // applied to the default configuration
};

// Each text is read as a whole file and must give the default configuration with the changes.
void expect_accepted_config_read_sections_test(std::initializer_list<AcceptedConfigReadSectionsTest> cases) {
  for (const auto& c : cases) {
    auto config = deserialize_config(parse_toml(c.toml));
    ASSERT_TRUE(config) << c.toml << "\n" << config.error().to_string();
    Config want;
    c.expect(want);
    EXPECT_EQ(*config, want) << c.toml;
  }
}

struct RefusedConfigReadSectionsTest {
  std::string_view toml;
  std::string_view error;
};

void expect_refused_config_read_sections_test(std::initializer_list<RefusedConfigReadSectionsTest> cases) {
  for (const auto& c : cases) {
    auto config = deserialize_config(parse_toml(c.toml));
    EXPECT_EQ(config ? std::string("(read without error)") : config.error().to_string(), c.error)
        << c.toml;
  }
}

TEST(ReadInputConfig, EmptyTablesAndSingleKeys) {
  expect_accepted_config_read_sections_test({
      {"[input]", [](Config&) {}},
      {"[input]\nnumpad_behavior = \"follow_main\"\nspace_on_empty = 1",
       [](Config& c) { c.input.numpad_behavior = "follow_main"; }},
      {"[input.scope_relax]\n[input.default]\n[input.punct]\n[input.symbol]\n[input.auto_pair]\n"
       "[input.temp_english]\n[input.capslock]\n[input.temp_pinyin]\n[input.url]\n[input.add_word]\n"
       "[input.s2t]\n[input.cmdbar]\n[input.phrase]\n[input.association]",
       [](Config&) {}},
      {"[input.punct]\ncustom_enabled = true", [](Config& c) { c.input.punct.custom_enabled = true; }},
      {"[input.scope_relax]\nprefix = \"\"", [](Config& c) { c.input.scope_relax.prefix = ""; }},
      {"[input.default]\nstate_scope = \"window\"", [](Config& c) { c.input.default_.state_scope = "window"; }},
      {"[input]\ndefault = [true]", [](Config& c) { c.input.default_.remember_last_state = true; }},
      {"[input]\ntop_commit_mode = \"pre_confirm\"",
       [](Config& c) { c.input.top_commit_mode = TopCommitMode::pre_confirm; }},
      {"[input.punct.custom_mappings]\n\"<\" = [\"《\", \"〈\"]\n\"'1\" = []",
       [](Config& c) { c.input.punct.custom_mappings = {{"<", {"《", "〈"}}, {"'1", {}}}; }},
      {"[input.symbol]\nsmart_method = \"hold_composition\"\nsmart_timeout_ms = -1",
       [](Config& c) {
         c.input.symbol.smart_method = SmartMethod::hold_composition;
         c.input.symbol.smart_timeout_ms = -1;
       }},
      {"[input.symbol]\nsmart_method = { hold_composition = {} }",
       [](Config& c) { c.input.symbol.smart_method = SmartMethod::hold_composition; }},
      {"[input.auto_pair]\nchinese_pairs = []\nstate_ttl_secs = 4294967295",
       [](Config& c) {
         c.input.auto_pair.chinese_pairs.clear();
         c.input.auto_pair.state_ttl_secs = 4294967295u;
       }},
      {"[input.temp_english]\nshift_behavior = \"other\"\ncomment_template_vertical = \"\"\nunknown = [1]",
       [](Config& c) {
         c.input.temp_english.shift_behavior = "other";
         c.input.temp_english.comment_template_vertical = "";
       }},
      {"[input.temp_pinyin]\ntrigger_keys = []", [](Config& c) { c.input.temp_pinyin.trigger_keys.clear(); }},
      {"[input]\ncapslock = [true]", [](Config& c) { c.input.capslock.cancel_on_mode_switch = true; }},
      {"[input.url]\nprefixes = []", [](Config& c) { c.input.url.prefixes.clear(); }},
      {"[input.add_word]\ncandidate_layout = \"follow\"",
       [](Config& c) { c.input.add_word.candidate_layout = CandidateLayout::follow; }},
      {"[input.phrase]\nmin_prefix = 0", [](Config& c) { c.input.phrase.min_prefix = 0; }},
      {"[input]\nassociation = [\"word\", \"strange\"]",
       [](Config& c) {
         c.input.association.kind = "word";
         c.input.association.mode = "strange";
       }},
  });
}

TEST(ReadInputConfig, RefusedValues) {
  expect_refused_config_read_sections_test({
      {"input = \"x\"", "invalid type: string \"x\", expected struct InputConfig\nin `input`\n"},
      {"[input]\nenter_behavior = 1",
       "invalid type: integer `1`, expected a string\nin `input.enter_behavior`\n"},
      {"[input]\ntop_commit_mode = \"preconfirm\"",
       "unknown variant `preconfirm`, expected `pre_confirm` or `direct_commit`\nin `input.top_commit_mode`\n"},
      {"[input.default]\nchinese_punct = \"yes\"",
       "invalid type: string \"yes\", expected a boolean\nin `input.default.chinese_punct`\n"},
      {"[input.punct]\nsmart_list = {}", "invalid type: map, expected a string\nin `input.punct.smart_list`\n"},
      {"[input.punct.custom_mappings]\n\"<\" = \"《\"",
       "invalid type: string \"《\", expected a sequence\nin `input.punct.custom_mappings.<`\n"},
      {"[input.punct]\ncustom_mappings = []",
       "invalid type: sequence, expected a map\nin `input.punct.custom_mappings`\n"},
      {"[input.symbol]\nsmart_timeout_ms = 3000000000",
       "invalid value: integer `3000000000`, expected i32\nin `input.symbol.smart_timeout_ms`\n"},
      {"[input.symbol]\nsmart_timeout_ms = 500.0",
       "invalid type: floating point `500.0`, expected i32\nin `input.symbol.smart_timeout_ms`\n"},
      {"[input.auto_pair]\nstate_ttl_secs = 4294967296",
       "invalid value: integer `4294967296`, expected u32\nin `input.auto_pair.state_ttl_secs`\n"},
      {"[input.auto_pair]\nchinese_pairs = \"（）\"",
       "invalid type: string \"（）\", expected a sequence\nin `input.auto_pair.chinese_pairs`\n"},
      {"[input.temp_pinyin]\ntrigger_keys = \"backtick\"",
       "invalid type: string \"backtick\", expected a sequence\nin `input.temp_pinyin.trigger_keys`\n"},
      {"[input]\ncapslock = true",
       "invalid type: boolean `true`, expected struct CapslockConfig\nin `input.capslock`\n"},
      {"[input]\ncapslock = [true, false]",
       "invalid length 2, expected fewer elements in array\nin `input.capslock`\n"},
      {"[input]\nphrase = 3", "invalid type: integer `3`, expected struct PhraseConfig\nin `input.phrase`\n"},
      {"[input.phrase]\nmin_prefix = 1.5",
       "invalid type: floating point `1.5`, expected usize\nin `input.phrase.min_prefix`\n"},
      {"[input.association]\nmax_count = -1",
       "invalid value: integer `-1`, expected usize\nin `input.association.max_count`\n"},
      {"[input.association]\nhide_after_ms = -1",
       "invalid value: integer `-1`, expected u64\nin `input.association.hide_after_ms`\n"},
  });
}

TEST(ReadKeysConfig, Values) {
  expect_accepted_config_read_sections_test({
      {"[keys]", [](Config&) {}},
      {"[keys]\nselect_key_groups = []\nselect_key_group = [\"x\"]",
       [](Config& c) { c.keys.select_key_groups.clear(); }},
      {"[keys.key_actions]\nz = \"temp_pinyin\"\na = \"mix:quick_mix\"",
       [](Config& c) { c.keys.key_actions = {{"a", "mix:quick_mix"}, {"z", "temp_pinyin"}}; }},
      {"[keys.schema_hotkeys]\nwubi86 = \"ctrl+1\"", [](Config& c) { c.keys.schema_hotkeys = {{"wubi86", "ctrl+1"}}; }},
      {"[keys.overflow]\nnumber_key = \"odd\"", [](Config& c) { c.keys.overflow.number_key = "odd"; }},
      {"[keys]\noverflow = [\"commit\"]", [](Config& c) { c.keys.overflow.number_key = "commit"; }},
      {"[keys]\ntoggle_punct = \"no+such+key\"", [](Config& c) { c.keys.toggle_punct = "no+such+key"; }},
  });
  expect_refused_config_read_sections_test({
      {"keys = \"x\"", "invalid type: string \"x\", expected struct KeysConfig\nin `keys`\n"},
      {"[keys]\npage_keys = \"pageupdown\"",
       "invalid type: string \"pageupdown\", expected a sequence\nin `keys.page_keys`\n"},
      {"[keys]\ntoggle_punct = [\"ctrl+.\"]",
       "invalid type: sequence, expected a string\nin `keys.toggle_punct`\n"},
      {"[keys]\nkey_actions = []", "invalid type: sequence, expected a map\nin `keys.key_actions`\n"},
      {"[keys.session_actions]\ntab = 1",
       "invalid type: integer `1`, expected a string\nin `keys.session_actions.tab`\n"},
      {"[keys]\noverflow = [\"a\", \"b\", \"c\", \"d\"]",
       "invalid length 4, expected fewer elements in array\nin `keys.overflow`\n"},
  });
}

TEST(ReadUiConfig, MissingTablesAndMissingKeysDiffer) {
  expect_accepted_config_read_sections_test({
      {"[ui]", [](Config&) {}},
      // A present [ui.candidate] reads four keys differently from the defaults.
      {"[ui.candidate]\nper_page = 5",
       [](Config& c) {
         c.ui.candidate.per_page = 5;
         c.ui.candidate.layout = "";
         c.ui.candidate.font_size = 0.0f;
         c.ui.candidate.font_size_follow_theme = false;
         c.ui.candidate.max_chars = 0;
       }},
      {"[ui]\ncandidate = [9]",
       [](Config& c) {
         c.ui.candidate.per_page = 9;
         c.ui.candidate.layout = "";
         c.ui.candidate.font_size = 0.0f;
         c.ui.candidate.font_size_follow_theme = false;
         c.ui.candidate.max_chars = 0;
       }},
      {"[ui.theme]", [](Config& c) { c.ui.theme = {"", ""}; }},
      {"[ui]\ntheme = [\"default\", \"dark\"]", [](Config& c) { c.ui.theme.style = "dark"; }},
      {"[ui.mode_indicator]\nsize = 1", [](Config&) {}},
      {"[ui.toolbar]", [](Config& c) { c.ui.toolbar = {true, true, false, 5, false}; }},
      {"[ui.tooltip]\ndelay = -5", [](Config& c) { c.ui.tooltip.delay = -5; }},
      {"[ui.status]\nitems = []\nduration = -1",
       [](Config& c) {
         c.ui.status.items.clear();
         c.ui.status.duration = -1;
       }},
      {"[ui.font]\nrender_mode = \"cleartype\"", [](Config& c) { c.ui.font.render_mode = "cleartype"; }},
      {"[ui.candidate]\nfont_size = 14\ncustom_x = -20\nlayout = \"Vertical\"\nvertical = true\n"
       "font_size_follow_theme = true\nmax_chars = 16",
       [](Config& c) {
         c.ui.candidate.font_size = 14.0f;
         c.ui.candidate.custom_x = -20;
         c.ui.candidate.layout = "Vertical";
       }},
      {"[[ui.comment_dicts]]\nid = \"py\"\npath = \"p\"\n[[ui.comment_dicts]]",
       [](Config& c) { c.ui.comment_dicts = {CommentDictSpec{"py", "", "p", true, {}}, CommentDictSpec{}}; }},
      {"[ui.langbar]\nbadge_alpha = 1", [](Config& c) { c.ui.langbar.badge_alpha = 1.0f; }},
  });
}

TEST(ReadUiConfig, RefusedValues) {
  expect_refused_config_read_sections_test({
      {"[ui]\ncandidate = \"x\"",
       "invalid type: string \"x\", expected struct UiCandidateConfig\nin `ui.candidate`\n"},
      {"[ui.candidate]\nper_page = -1", "invalid value: integer `-1`, expected usize\nin `ui.candidate.per_page`\n"},
      {"[ui.candidate]\nper_page = 5.0",
       "invalid type: floating point `5.0`, expected usize\nin `ui.candidate.per_page`\n"},
      {"[ui.candidate]\nfast_typing_window_ms = -1",
       "invalid value: integer `-1`, expected u64\nin `ui.candidate.fast_typing_window_ms`\n"},
      {"[ui.candidate]\ncustom_y = 3000000000",
       "invalid value: integer `3000000000`, expected i32\nin `ui.candidate.custom_y`\n"},
      {"[ui]\nfont = \"x\"", "invalid type: string \"x\", expected struct UiFontConfig\nin `ui.font`\n"},
      {"[ui]\ntheme = [\"a\", \"b\", \"c\"]", "invalid length 3, expected fewer elements in array\nin `ui.theme`\n"},
      {"[ui.toolbar]\nauto_hide_delay = -1",
       "invalid value: integer `-1`, expected u32\nin `ui.toolbar.auto_hide_delay`\n"},
      {"[ui.status]\nitems = \"schema\"", "invalid type: string \"schema\", expected a sequence\nin `ui.status.items`\n"},
      {"[ui]\ncomment_dicts = [\"x\"]",
       "invalid type: string \"x\", expected struct CommentDictSpec\nin `ui.comment_dicts`\n"},
      {"[ui.comment_dicts]\nid = \"x\"", "invalid type: map, expected a sequence\nin `ui.comment_dicts`\n"},
      {"[[ui.comment_dicts]]\nenabled = 1",
       "invalid type: integer `1`, expected a boolean\nin `ui.comment_dicts.enabled`\n"},
      {"[ui.tooltip]\npinyin_max_readings = -1",
       "invalid value: integer `-1`, expected usize\nin `ui.tooltip.pinyin_max_readings`\n"},
  });
}

TEST(ReadStatsDebugMobile, Values) {
  expect_accepted_config_read_sections_test({
      {"[stats]\n[debug]\n[mobile]", [](Config&) {}},
      {"[debug]\nlog_level = \"verbose\"\nlog_max_files = 0",
       [](Config& c) {
         c.debug.log_level = "verbose";
         c.debug.log_max_files = 0;
       }},
      {"[mobile]\nassociation = [\"word\", \"one_shot\", false]",
       [](Config& c) { c.mobile.association = {"word", "one_shot", false}; }},
      {"[mobile.association]\nkind = \"any\"", [](Config& c) { c.mobile.association.kind = "any"; }},
  });
  expect_refused_config_read_sections_test({
      {"[mobile]\nassociation = 1",
       "invalid type: integer `1`, expected struct MobileAssociationConfig\nin `mobile.association`\n"},
      {"[mobile.association]\npunct = \"true\"",
       "invalid type: string \"true\", expected a boolean\nin `mobile.association.punct`\n"},
      {"[stats]\ntrack_english = 0", "invalid type: integer `0`, expected a boolean\nin `stats.track_english`\n"},
  });
}

}  // namespace
}  // namespace kavelune::config
