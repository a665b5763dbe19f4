#include "kavelune/coordinator/mode_presentation.h"

#include <gtest/gtest.h>

#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_testing.h"

namespace kavelune::coordinator {
namespace {

using config::CandidateLayout;
using config::FreeInputMode;

// A code-table scheme and two special-mode schemes (with and without an icon label).
struct Schemes : engine::testing::DataFolder {
  std::unique_ptr<engine::EngineManager> engines;
  Schemes() {
    write_file("t.dict.yaml", "---\nname: t\nversion: \"1\"\n...\n工\ta\t100\n");
    const auto scheme = [](std::string_view id, std::string_view info, std::string_view extra) {
      return fmt::format("[schema]\nid = \"{}\"\n{}\n\n[engine]\ntype = \"codetable\"\n\n[[dictionaries]]\nid = \"main\"\n"
                         "path = \"t.dict.yaml\"\ndefault = true\n{}",
                         id, info, extra);
    };
    write_scheme("a", scheme("a", "name = \"普通\"", ""));
    write_scheme("s1", scheme("s1", "name = \"符号输入\"\nicon_label = \"符\"", "\n[overlay]\nkind = \"symbols\"\n"));
    write_scheme("s2", scheme("s2", "name = \"表情\"", "\n[overlay]\nkind = \"emoji\"\n"));
    settings.active = "a";
    settings.available = {"a"};
    engines = std::make_unique<engine::EngineManager>(settings, resource, nullptr);
  }
};

config::MixModeConfig mix_row(std::string name, std::string short_name, FreeInputMode free,
                              std::vector<std::string> members = {}) {
  config::MixModeConfig row;
  row.name = std::move(name);
  row.short_name = std::move(short_name);
  row.free_input = free;
  row.members = std::move(members);
  return row;
}

std::optional<std::string> label(const config::Config& config, engine::EngineManager& engines, const ModeView& v,
                                 std::string style) {
  config::Config styled = config;
  styled.ui.mode_indicator.style = std::move(style);
  return exclusive_mode_label(styled, engines, v);
}

TEST(ExclusiveModeLabel, FullShortAndNoneByStyle) {
  Schemes s;
  config::Config config;
  config.schema.mix_modes = {mix_row("", "", FreeInputMode::off), mix_row("快捷输入", "  ", FreeInputMode::off),
                             mix_row("混输", " 混 ", FreeInputMode::always)};
  struct Case {
    const char* what;
    ModeView view;
    std::optional<std::string> full, brief;
  };
  const std::vector<Case> cases = {
      {"temp pinyin over shuangpin", {.mode = ExclusiveMode::TempPinyin, .temp_pinyin_scheme = "shuangpin"}, "临时双拼", "双"},
      {"temp pinyin over an unnamed id", {.mode = ExclusiveMode::TempPinyin, .temp_pinyin_scheme = "py"}, "临时py", "p"},
      {"temp pinyin without a scheme", {.mode = ExclusiveMode::TempPinyin}, "临时", ""},
      {"temp english", {.mode = ExclusiveMode::TempEnglish}, "临时英文", "英"},
      {"url", {.mode = ExclusiveMode::Url}, "网址输入", "网址"},
      {"special with an icon", {.mode = ExclusiveMode::Special, .exclusive_index = 0}, "符号输入", "符"},
      {"special without an icon", {.mode = ExclusiveMode::Special, .exclusive_index = 1}, "表情", "表"},
      {"special outside the list", {.mode = ExclusiveMode::Special, .exclusive_index = 2}, std::nullopt, std::nullopt},
      {"mix row without names", {.mode = ExclusiveMode::Mix, .exclusive_index = 0}, "快捷", "快"},
      {"mix row with a blank short name", {.mode = ExclusiveMode::Mix, .exclusive_index = 1}, "快捷输入", "快"},
      {"mix row taking free text", {.mode = ExclusiveMode::Mix, .exclusive_index = 2}, "混输·自由", "字"},
      {"mix row outside the list", {.mode = ExclusiveMode::Mix, .exclusive_index = 3}, std::nullopt, std::nullopt},
      {"no exclusive mode", {}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(label(config, *s.engines, c.view, " FULL "), c.full) << c.what;
    EXPECT_EQ(label(config, *s.engines, c.view, "short"), c.brief) << c.what;
    EXPECT_EQ(label(config, *s.engines, c.view, "anything"), c.brief) << c.what;
    EXPECT_EQ(label(config, *s.engines, c.view, "None"), std::nullopt) << c.what;
  }
}

TEST(ShortLabel, TrimmedOrFirstCharacter) {
  EXPECT_EQ(short_label(" 快 ", "快捷", true), "快");
  EXPECT_EQ(short_label("", "𠀀名", true), "𠀀");
  EXPECT_EQ(short_label("  ", "快捷", false), "");
  EXPECT_EQ(scheme_short_name("wubi86_pinyin"), "五笔拼音");
  EXPECT_EQ(scheme_short_name(""), "");
}

TEST(ClassifyMixInput, ByFreeInputAndQuickMembers) {
  const std::vector<std::string> quick = {"$primary_pinyin", "quick_input.calc"};
  struct Case {
    FreeInputMode free;
    std::vector<std::string> members;
    std::string buffer;
    MixInputClass want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {FreeInputMode::auto_, quick, "12+3", MixInputClass::QuickInput},
           {FreeInputMode::auto_, quick, "(1.5)^2/3-1*4", MixInputClass::QuickInput},
           {FreeInputMode::auto_, quick, "abc", MixInputClass::Code},
           {FreeInputMode::auto_, quick, "Abc", MixInputClass::FreeText},
           {FreeInputMode::auto_, quick, "12a", MixInputClass::FreeText},
           {FreeInputMode::auto_, {"wubi86"}, "12+3", MixInputClass::FreeText},
           {FreeInputMode::auto_, quick, "", MixInputClass::Code},
           {FreeInputMode::off, quick, "12+3", MixInputClass::QuickInput},
           {FreeInputMode::off, {"quick_input"}, "12+3", MixInputClass::Code},
           {FreeInputMode::off, quick, "Abc", MixInputClass::Code},
           {FreeInputMode::always, {}, "", MixInputClass::FreeText},
       }) {
    config::Config config;
    config.schema.mix_modes = {mix_row("m", "", c.free, c.members)};
    EXPECT_EQ(classify_mix_input(config, {.mode = ExclusiveMode::Mix, .buffer = c.buffer}), c.want)
        << static_cast<int>(c.free) << " " << c.buffer;
  }
  config::Config none;
  none.schema.mix_modes.clear();
  EXPECT_EQ(classify_mix_input(none, {.buffer = "12+3"}), MixInputClass::Code) << "no row: free input off";
}

TEST(VerticalLayout, ModeSettingOverGlobalFlag) {
  config::Config config;
  config.input.url.candidate_layout = CandidateLayout::horizontal;
  config.input.temp_english.candidate_layout = CandidateLayout::vertical;
  config.schema.mix_modes = {mix_row("m", "", FreeInputMode::off)};
  config.schema.mix_modes[0].candidate_layout = CandidateLayout::horizontal;
  struct Case {
    ModeView view;
    bool global, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{.mode = ExclusiveMode::Url}, true, false},
           {{.mode = ExclusiveMode::TempEnglish}, false, true},
           {{.mode = ExclusiveMode::TempPinyin}, true, true},  // follow
           {{.mode = ExclusiveMode::TempPinyin}, false, false},
           {{.mode = ExclusiveMode::Special, .special_layout = 2}, true, false},
           {{.mode = ExclusiveMode::Special}, true, true},  // no special state: follow
           {{.mode = ExclusiveMode::Mix, .exclusive_index = 0}, true, false},
           {{.mode = ExclusiveMode::Mix, .exclusive_index = 5}, false, false},
           {{.mode = ExclusiveMode::Url, .addword_active = true}, false, true},  // add-word defaults to vertical
           {{}, true, true},
       }) {
    EXPECT_EQ(is_vertical_layout(config, c.global, c.view), c.want)
        << static_cast<int>(c.view.mode) << " " << c.global << " " << c.view.addword_active;
  }
  // URL mode starting under a vertical global layout sends "horizontal" once.
  bool sent = true;
  EXPECT_TRUE(sync_vertical_layout(sent, is_vertical_layout(config, true, {.mode = ExclusiveMode::Url})));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(sync_vertical_layout(sent, is_vertical_layout(config, true, {.mode = ExclusiveMode::Url})));
}

TEST(ModePreeditCursor, TextsByMode) {
  // The same input in every mode: the modes with partial selection show the held text after the
  // lead and the buffer as spelled; URL mode shows no lead.
  const ModeView base{.mode_text = "你", .buffer = "nihao", .lead = "`", .display = "ni hao", .cursor = 2};
  const auto in = [&](ExclusiveMode mode) {
    ModeView v = base;
    v.mode = mode;
    return mode_preedit_cursor(v);
  };
  EXPECT_EQ(in(ExclusiveMode::TempPinyin), (ModePreedit{"`你", "nihao", "ni hao", 2}));
  EXPECT_EQ(in(ExclusiveMode::TempEnglish), (ModePreedit{"`", "nihao", "nihao", 2}));
  EXPECT_EQ(in(ExclusiveMode::Url), (ModePreedit{"", "nihao", "nihao", 2}));
  EXPECT_EQ(in(ExclusiveMode::Special), (ModePreedit{"`", "nihao", "nihao", 2}));
  EXPECT_EQ(in(ExclusiveMode::Mix), (ModePreedit{"`你", "nihao", "ni hao", 2}));
  EXPECT_EQ(in(ExclusiveMode::None), std::nullopt);
}

}  // namespace
}  // namespace kavelune::coordinator
