// kavelune/config/config_testing.h: fixtures shared by the configuration tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include "kavelune/base/toml.h"

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/config/config.h"
#include "kavelune/base/log_capture.h"

namespace kavelune::config::testing {

// A configuration in which every field differs from its default (optional texts present, lists
// and maps with entries, enumerations at other variants).
inline Config changed_config() {
  Config c;
  SchemaConfig& s = c.schema;
  s.active = "pinyin_simp";
  s.available = {"wubi86", "pinyin_simp"};
  s.primary_codetable = "wubi86";
  s.primary_pinyin = "pinyin_simp";
  CodetableGlobal& ct = s.codetable;
  ct.top_code_commit = true;
  ct.clear_on_empty_max = true;
  ct.auto_commit_at_full = true;
  ct.auto_commit_min_len = 4;
  ct.punct_commit = true;
  ct.show_code_hint = false;
  ct.single_code_input = true;
  ct.single_code_complete = true;
  ct.z_key_repeat = true;
  ct.z_key_action = "temp_pinyin";
  ct.input_chars = "a-y";
  ct.leading_chars = "a-x";
  ct.short_code_yield_level = 2;
  ct.frequency = {true, 1, 2, 3, 4, "top", "none", 7.5};
  ct.auto_phrase = {true, 3, 6, 2, 1500, 100};
  PinyinGlobalConfig& py = s.pinyin;
  py.show_code_hint = false;
  py.use_smart_compose = false;
  py.separator = "'";
  py.fuzzy = {true, true, true, true, true, true, true, true, true, true, true, true};
  py.frequency = {true, 30.0, 1.5, 0.25, "single"};
  py.auto_learn = {true, 2, 8, 3};
  py.completion = {3, 2};
  py.shuangpin.allow_full_pinyin = true;
  py.grammar = {0.5, "zh-hans.gram"};
  s.mix = {true, true, false, true, false, true, 2, 3, false, -20, true, false, false};
  s.english.frequency = {true, "top", "single", 2.0, "input"};
  s.english.commit_space = true;
  s.quick_input.decimal_places = 2;
  s.special_modes = {KeptValue{int64_t{1}}, KeptValue{std::string("old")}};
  MixModeConfig mode;
  mode.id = "m";
  mode.name = "混";
  mode.short_name = "混合";
  mode.trigger_keys = {"semicolon", "quote"};
  mode.members = {"english"};
  mode.candidate_layout = CandidateLayout::horizontal;
  mode.comment_template_vertical = "";
  mode.comment_template_horizontal = "${code}";
  mode.free_input = FreeInputMode::off;
  mode.free_input_takes_select_keys = false;
  s.mix_modes = {mode, MixModeConfig{}};

  InputConfig& in = c.input;
  in.filter_mode = "all";
  in.scope_relax = {false, ""};
  in.enter_behavior = "clear";
  in.space_on_empty_behavior = "clear";
  in.numpad_behavior = "follow_main";
  in.default_ = {true, true, true, false, "app"};
  in.punct = {true, false, ".", true, {{"<", {"《", "〈"}}, {"\"1", {}}}};
  in.symbol = {true, -1, "。", SmartMethod::hold_composition, true, true, "."};
  in.auto_pair = {false, false, {}, {"()"}, {"tab", "right_symbol"}, 4294967295u};
  in.temp_english = {false, false, "direct_commit", {"shift"}, true, "+-", true,
                     CandidateLayout::vertical, "v", "h", false};
  in.capslock.cancel_on_mode_switch = true;
  in.temp_pinyin = {false, {}, "ctrl+p", CandidateLayout::horizontal, "", "h"};
  in.url = {true, {"www."}, CandidateLayout::vertical, "v", "h"};
  in.add_word.candidate_layout = CandidateLayout::follow;
  in.s2t = {true, "s2tw"};
  in.cmdbar = {true, ">"};
  in.phrase.min_prefix = 0;
  in.top_commit_mode = TopCommitMode::pre_confirm;
  in.association = {"smart", "continuous", 5, false, 100, "联想", false, false, false, true};

  KeysConfig& k = c.keys;
  k.toggle_mode_keys = {"lctrl"};
  k.commit_on_switch = false;
  k.switch_engine = "ctrl+e";
  k.toggle_full_width = "ctrl+space";
  k.toggle_punct = "ctrl+,";
  k.toggle_toolbar = "ctrl+t";
  k.open_settings = "ctrl+s";
  k.add_word = "ctrl+a";
  k.open_add_word_dialog = "ctrl+shift+a";
  k.toggle_s2t = "ctrl+j";
  k.activate_ime = "ctrl+i";
  k.pin_candidate = "alt+number";
  k.delete_candidate = "alt+shift+number";
  k.take_screenshot = "f12";
  k.global_hotkeys = {"switch_engine", "switch_engine"};
  k.schema_hotkeys = {{"wubi86", "ctrl+1"}, {"pinyin.simp", "ctrl+2"}};
  k.key_actions = {{"z", "temp_pinyin"}, {"a", "mix:quick_mix"}};
  k.session_actions = {{"tab", "next_candidate"}};
  k.select_key_groups = {};
  k.page_keys = {"comma_period"};
  k.highlight_keys = {};
  k.select_char_keys = {"brackets"};
  k.overflow = {"commit", "commit_and_input", "odd"};

  UiConfig& ui = c.ui;
  ui.candidate = {9, 10, "vertical", "candidate_top", true, 14.5f, false, "auto", "show", 0.5f,
                  50, 10, 0, 4, 6, 3, "", "h", 20, "123", true, true, true, "fixed", -20, 30};
  ui.font = {"Noto Sans CJK SC", "C:/fonts/x.ttf", "gdi"};
  ui.theme = {"dark_blue", "dark"};
  ui.mode_indicator.style = "none";
  ui.tooltip = {-5, false, false, false, 3, true, true};
  ui.status = {false, -1, "always", true, "short", "fixed", 1, 2, 3, 4, {}};
  ui.toolbar = {true, false, false, 0, true};
  ui.langbar = {"ring_dot", 1.5f, true, 0.75f, 0.5f, false, "#000000", "#FFFFFF", "#123456"};
  ui.comment_dicts = {CommentDictSpec{"py", "拼音", "dicts/py.txt", false, {"wubi86"}},
                      CommentDictSpec{}};

  c.stats = {false, false};
  c.debug = {"trace", 5, 0};
  c.mobile.association = {"off", "one_shot", false};
  return c;
}

inline toml::table parse_toml(std::string_view text) {
#if TOML_EXCEPTIONS
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    ADD_FAILURE() << e.description();
    return {};
  }
#else
  toml::parse_result parsed = toml::parse(text);
  EXPECT_TRUE(parsed) << parsed.error().description();
  return parsed ? std::move(parsed).table() : toml::table{};
#endif
}

// The text of a file under kavelune/config/testdata.
inline std::string testdata(std::string_view name) {
  const char* root = std::getenv("KV_TEST_DATA");
  std::filesystem::path path = root ? std::filesystem::path(root) : std::filesystem::path(".");
  path /= "kavelune/config/testdata";
  path /= std::string(name);
  auto text = read_file(path);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

// Collects the log lines written while it lives (debug level and up).
using LogLines = kavelune::testing::LogCapture;

}  // namespace kavelune::config::testing
