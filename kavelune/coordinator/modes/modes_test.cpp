// The exclusive modes typed through the key road over the shipped schemes: entry, typing,
// candidates, commit and exit of each mode, the hand-overs and their rewind, and the paths that
// abandon a mode.
#include <gtest/gtest.h>

#include <fstream>

#include "kavelune/base/key_codes.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/mode_presentation.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/modes/s2t_variants.h"
#include "kavelune/coordinator/resources/quick_adjustments.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::modes {
namespace {

using namespace coordinator::testing;
using bridge::ClearComposition;
using bridge::Consumed;
using bridge::PassThrough;
using bridge::UpdateComposition;

constexpr uint32_t kBacktick = 192, kSemicolon = 186, kPeriod = 190, kComma = 188, kQuote = 222;

// The default configuration over the shipped wubi86 scheme; the shipped pinyin scheme stands
// for the primary pinyin scheme.
config::Config modes_config() {
  config::Config c = shipped_config("wubi86");
  c.schema.primary_pinyin = "pinyin_simp";
  return c;
}

struct Fixture {
  std::unique_ptr<Typist> typist;
  std::shared_ptr<ModesFeature> feature;
  Typist* operator->() { return typist.get(); }
};

std::optional<Fixture> open(config::Config c = modes_config()) {
  auto t = Typist::open(std::move(c));
  if (!t) return std::nullopt;
  auto feature = install(t->core());
  return Fixture{std::move(t), std::move(feature)};
}

#define OPEN_OR_SKIP(var, ...)        \
  auto var##_opt = open(__VA_ARGS__); \
  if (!var##_opt) GTEST_SKIP() << engine::testing::kNoShippedData; \
  Fixture& var = *var##_opt

// Nothing of any mode is left behind.
void expect_clean(Fixture& f, std::string_view label) {
  const InputState s = f->core().input_snapshot();
  EXPECT_EQ(s.exclusive_mode, ExclusiveMode::None) << label;
  for (const std::string* text : {&s.mode_input.buffer, &s.mode_input.lead, &s.mode_input.display,
                                  &s.mode_input.scheme, &s.composition, &s.preedit, &s.mode_text}) {
    EXPECT_TRUE(text->empty()) << label << ": " << *text;
  }
  EXPECT_EQ(s.mode_input.cursor, 0u) << label;
  EXPECT_FALSE(s.mode_input.repeat_shown) << label;
  EXPECT_TRUE(s.candidates.empty()) << label;
  EXPECT_TRUE(s.mode_list.empty()) << label;
  EXPECT_FALSE(f.feature->hijack()) << label;
  EXPECT_FALSE(f.feature->special_info_present()) << label;
}

TEST(TempPinyin, LeadKeyThenPinyinAndSpaceCommits) {
  OPEN_OR_SKIP(f);
  EXPECT_EQ(f->press(kBacktick), wire(UpdateComposition{"`", 1}));
  EXPECT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::TempPinyin);
  f->type("zhong");
  const auto view = f->ui().last_view();
  ASSERT_TRUE(view && !view->rows.empty());
  EXPECT_EQ(view->rows[0].text, "中");
  EXPECT_EQ(view->preedit.substr(0, 1), "`");
  EXPECT_EQ(f->press(vk::kSpace), commit_reply("中"));
  expect_clean(f, "after the commit");
  EXPECT_EQ(f->core().snapshot_commit_history().front(), "中");
}

TEST(TempPinyin, EditingAndEnterRules) {
  OPEN_OR_SKIP(f);
  struct Case {
    std::string_view keys;  // after the lead key
    uint32_t last;
    bridge::KeyAction want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"hao", vk::kEnter, bridge::InsertText{"hao", std::nullopt, false, true, false}},  // punctuation lead dropped
           {"", vk::kEnter, bridge::InsertText{"`", std::nullopt, false, true, false}},        // the lead alone
           {"h", vk::kBackspace, ClearComposition{}},                                         // buffer emptied
           {"", vk::kBackspace, ClearComposition{}},
           {"ni", 'C', ClearComposition{}},  // sent with Ctrl below
       }) {
    f->press(kBacktick);
    f->type(c.keys);
    const uint32_t mods = c.last == 'C' ? kCtrl : 0;
    EXPECT_EQ(f->press(c.last, mods), wire(c.want)) << c.keys << " " << c.last;
    expect_clean(f, c.keys);
  }
  // Ctrl with nothing typed is the application's; a digit beyond the page does nothing.
  f->press(kBacktick);
  EXPECT_EQ(f->press('C', kCtrl), wire(PassThrough{}));
  f->type("zhong");
  EXPECT_EQ(f->press('9'), wire(Consumed{})) << "zhong has fewer than nine rows on its page?";
  // Home at 0 is consumed and changes nothing.
  f->press(36);
  EXPECT_EQ(f->press(36), wire(Consumed{}));
  // The lead key again on an empty buffer types its punctuation.
  f->press(vk::kEscape);
  f->press(kBacktick);
  const bridge::Bytes again = f->press(kBacktick);
  EXPECT_NE(again, wire(Consumed{}));
  expect_clean(f, "repeated lead");
}

TEST(TempPinyin, PartialSelectionAndUndo) {
  OPEN_OR_SKIP(f);
  f->press(kBacktick);
  f->type("nihao");
  // Find a row that covers only "ni" and choose it.
  const InputState before = f->core().input_snapshot();
  size_t row = before.candidates.size();
  for (size_t i = 0; i < before.candidates.size() && i < 5; ++i) {
    if (before.candidates[i].consumed_len == 2) row = i;
  }
  if (row == before.candidates.size()) GTEST_SKIP() << "no single-syllable row on the first page";
  const std::string chosen = before.candidates[row].text;
  f->press(static_cast<uint32_t>('1' + row));
  InputState s = f->core().input_snapshot();
  EXPECT_EQ(s.mode_text, chosen);
  EXPECT_EQ(s.mode_input.buffer, "hao");
  EXPECT_EQ(s.preedit.substr(0, 1 + chosen.size()), "`" + chosen);
  // Backspace undoes the choice although "hao" is not empty.
  f->press(vk::kBackspace);
  s = f->core().input_snapshot();
  EXPECT_EQ(s.mode_input.buffer, "nihao");
  EXPECT_TRUE(s.mode_text.empty());
  EXPECT_TRUE(s.mode_list.empty());
}

TEST(TempPinyin, KeypadCommitsWithTheHighlightedCandidate) {
  OPEN_OR_SKIP(f);
  f->press(kBacktick);
  f->type("zhong");
  EXPECT_EQ(f->press(0x61), commit_reply("中1"));
  f->press(kBacktick);
  EXPECT_EQ(f->press(0x61), commit_reply("1"));
}

TEST(ExclusiveModes, SideShiftSelectKeysTakeTheModesOwnRow) {
  config::Config c = modes_config();
  c.keys.select_key_groups = {"lrshift"};
  OPEN_OR_SKIP(f, c);
  f->press(kBacktick);
  f->type("zhong");
  const InputState s = f->core().input_snapshot();
  ASSERT_GE(s.candidates.size(), 2u);
  EXPECT_EQ(f->send(kLShift, 1), commit_reply(s.candidates[1].text));
  expect_clean(f, "left shift");
  // In mix mode the same key takes the mix row.
  f->press(kSemicolon);
  f->type("zhong");
  const InputState m = f->core().input_snapshot();
  ASSERT_GE(m.candidates.size(), 3u);
  EXPECT_EQ(f->send(0xA1, 1), commit_reply(m.candidates[2].text));
}

TEST(TempEnglish, ShiftLetterStartsAndEnterCommits) {
  OPEN_OR_SKIP(f);
  EXPECT_EQ(f->type("H"), wire(UpdateComposition{"H", 1}));
  f->type("ello");
  EXPECT_EQ(f->core().input_snapshot().candidates.front().text, "Hello");
  EXPECT_EQ(f->press(vk::kEnter), commit_reply("Hello"));
  expect_clean(f, "enter");
}

TEST(TempEnglish, BoundLeadKeyThenHelloAndEnter) {
  config::Config c = modes_config();
  c.keys.key_actions["quote"] = "temp_english";
  OPEN_OR_SKIP(f, c);
  EXPECT_EQ(f->press(kQuote), wire(UpdateComposition{"'", 1}));
  f->type("hello");
  EXPECT_EQ(f->core().input_snapshot().preedit, "'hello");
  EXPECT_EQ(f->press(vk::kEnter), commit_reply("hello"));
  // Enter right after the lead key commits the lead.
  f->press(kQuote);
  EXPECT_EQ(f->press(vk::kEnter), commit_reply("'"));
}

TEST(TempEnglish, KeysThatEndOrEditTheWord) {
  OPEN_OR_SKIP(f);
  f->type("Ab");
  // A comma ends the word with the comma of the current punctuation mode.
  EXPECT_EQ(f->press(kComma), commit_reply("Ab，"));
  // The case variants follow the word as typed.
  f->type("Hi");
  const InputState s = f->core().input_snapshot();
  ASSERT_GE(s.candidates.size(), 3u);
  EXPECT_EQ(s.candidates[0].text, "Hi");
  EXPECT_EQ(s.candidates[1].text, "hi");
  EXPECT_EQ(s.candidates[2].text, "HI");
  // The digit 2 takes the second row; Backspace on one letter leaves the mode.
  EXPECT_EQ(f->press('2'), commit_reply("hi"));
  f->type("A");
  EXPECT_EQ(f->press(vk::kBackspace), wire(ClearComposition{}));
  expect_clean(f, "backspace");
}

TEST(TempEnglish, SpaceAsInputAndSymbols) {
  config::Config c = modes_config();
  c.input.temp_english.space_as_input = true;
  c.input.temp_english.allow_symbols = true;
  c.input.temp_english.symbol_chars = ".";
  OPEN_OR_SKIP(f, c);
  f->type("Ab");
  f->press(vk::kSpace);
  f->press(kPeriod);  // a listed symbol is typed into the word
  f->type("c");
  EXPECT_EQ(f->core().input_snapshot().mode_input.buffer, "Ab .c");
  // With Space as input, Enter takes the highlighted candidate: the word as typed.
  EXPECT_EQ(f->press(vk::kEnter), commit_reply("Ab .c"));
  // A digit after a non-letter is typed, not a selection.
  f->type("A");
  f->press(kPeriod);
  f->type("2");
  EXPECT_EQ(f->core().input_snapshot().mode_input.buffer, "A.2");
}

// Under "clear", Enter drops what was typed in every mode, temporary English included.
TEST(ExclusiveModes, EnterUnderClearDiscardsInEveryMode) {
  config::Config c = modes_config();
  c.input.enter_behavior = "clear";
  OPEN_OR_SKIP(f, c);
  struct Case {
    std::string_view label;
    std::function<void()> enter;
  };
  for (const Case& m : std::initializer_list<Case>{
           {"temp pinyin", [&] { f->press(kBacktick); f->type("ni"); }},
           {"temp English", [&] { f->type("Ab"); }},
           {"mix", [&] { f->press(kSemicolon); f->type("ni"); }},
       }) {
    m.enter();
    EXPECT_NE(f->core().input_snapshot().exclusive_mode, ExclusiveMode::None) << m.label;
    EXPECT_EQ(f->press(vk::kEnter), wire(ClearComposition{})) << m.label;
    expect_clean(f, m.label);
  }
}

TEST(MixMode, SemicolonOpensQuickMix) {
  OPEN_OR_SKIP(f);
  EXPECT_EQ(f->press(kSemicolon), wire(UpdateComposition{";", 1}));
  InputState s = f->core().input_snapshot();
  EXPECT_EQ(s.exclusive_mode, ExclusiveMode::Mix);
  EXPECT_EQ(s.mode_input.lead, ";");
  // The lead key again types its Chinese punctuation; Enter right after it commits ";".
  EXPECT_EQ(f->press(kSemicolon), commit_reply("；"));
  expect_clean(f, "lead again");
  f->press(kSemicolon);
  EXPECT_EQ(f->press(vk::kEnter), commit_reply(";"));
  // An expression: digits keep inserting, the calculation is offered.
  f->press(kSemicolon);
  f->type("1");
  f->press(0xBB, kShift);  // "+"
  f->type("2");
  s = f->core().input_snapshot();
  EXPECT_EQ(s.mode_input.buffer, "1+2");
  const bool has_three = std::any_of(s.candidates.begin(), s.candidates.end(), [](const Candidate& c) { return c.text == "3"; });
  EXPECT_TRUE(has_three);
  f->press(vk::kEscape);
  expect_clean(f, "escape");
}

std::vector<std::string> texts_modes_test(const InputState& s) {
  std::vector<std::string> out;
  for (const Candidate& c : s.candidates) out.push_back(c.text);
  return out;
}

bool lists(const InputState& s, std::string_view text) {
  return std::any_of(s.candidates.begin(), s.candidates.end(), [&](const Candidate& c) { return c.text == text; });
}

// With the default configuration the quick-mix lead key and a typed calculation list its value
// (multiplication first); the user's hides and expression formats take part.
TEST(MixMode, ACalculationListsItsValueWithTheUsersFormats) {
  OPEN_OR_SKIP(f);
  const auto type_calculation = [&] {
    f->press(kSemicolon);
    f->type("1");
    f->press(0xBB, kShift);  // "+"
    f->type("2");
    f->press('8', kShift);  // "*"
    f->type("3");
  };
  type_calculation();
  InputState s = f->core().input_snapshot();
  EXPECT_EQ(s.mode_input.buffer, "1+2*3");
  ASSERT_FALSE(s.candidates.empty());
  EXPECT_EQ(s.candidates[0].text, "7") << ::testing::PrintToString(texts_modes_test(s));
  EXPECT_EQ(s.candidates[0].cand_id.str(), "quick:calc:calc.result");
  EXPECT_TRUE(lists(s, "1+2*3=7"));
  EXPECT_EQ(f->press(vk::kSpace), commit_reply("7"));

  // An expression format is evaluated by the command bar; one that would act yields nothing.
  auto& formats = *f->core().resources().quick_formats;
  formats.push_back({"calc.words", "{expr()} 得 {result()}", 3, quick::QuickKind::calc});
  formats.push_back({"calc.acts", "{clip.copy('x')}", 4, quick::QuickKind::calc});
  quick::sort_quick_formats(formats);
  // The user hid the plain result.
  ASSERT_TRUE(CoreAccess::parts(f->core()).store->set_quick_format_disabled("calc", "calc.result", false));
  resources::reload_quick_adjustments(f->core());
  type_calculation();
  s = f->core().input_snapshot();
  ASSERT_GE(s.candidates.size(), 2u);
  EXPECT_EQ(s.candidates[0].text, "1+2*3=7") << ::testing::PrintToString(texts_modes_test(s));
  EXPECT_EQ(s.candidates[1].text, "1+2*3 得 7");
  EXPECT_EQ(s.candidates[1].cand_id.str(), "quick:calc:calc.words");
  for (const Candidate& c : s.candidates) {
    EXPECT_NE(c.cand_id.str(), "quick:calc:calc.result") << "hidden";
    EXPECT_NE(c.cand_id.str(), "quick:calc:calc.acts") << "would act";
  }
  f->press(vk::kEscape);
}

TEST(MixMode, PinyinLettersSelectByDigitAndRepeatTheLastCommit) {
  OPEN_OR_SKIP(f);
  f->press(kSemicolon);
  f->type("zhong");
  InputState s = f->core().input_snapshot();
  ASSERT_FALSE(s.candidates.empty());
  const std::string first = s.candidates.front().text;
  EXPECT_EQ(f->press('1'), commit_reply(first));
  // An empty buffer offers the last commit; Space commits it again.
  f->press(kSemicolon);
  s = f->core().input_snapshot();
  ASSERT_EQ(s.candidates.size(), 1u);
  EXPECT_EQ(s.candidates[0].text, first);
  EXPECT_EQ(f->press(vk::kSpace), commit_reply(first));
  EXPECT_EQ(f->core().snapshot_commit_history().front(), first);
}

// A highlight that a settings reload left past the end of a shorter page takes nothing: the
// list stays as it is until the highlight moves back onto the page.
TEST(MixMode, AHighlightPastAShortenedPageTakesNothing) {
  config::Config c = modes_config();
  OPEN_OR_SKIP(f, c);
  f->press(kSemicolon);
  f->type("zhong");
  for (int i = 0; i < 4; ++i) f->press(vk::kDown);
  const InputState before = f->core().input_snapshot();
  ASSERT_EQ(before.highlight, 4u);
  ASSERT_GT(before.candidates.size(), 4u);
  c.ui.candidate.per_page = 2;
  f->core().swap_config(build_config_bundle(c, f->core().engines()));
  EXPECT_EQ(f->press(vk::kSpace), wire(Consumed{}));
  const InputState after = f->core().input_snapshot();
  EXPECT_EQ(after.exclusive_mode, ExclusiveMode::Mix);
  EXPECT_EQ(after.mode_input.buffer, "zhong");
  f->press(vk::kUp);
  f->press(vk::kUp);
  f->press(vk::kUp);
  EXPECT_EQ(f->press(vk::kSpace), commit_reply(before.candidates[1].text));
}

config::Config url_config() {
  config::Config c = modes_config();
  c.input.url.enabled = true;
  return c;
}

TEST(UrlMode, PrefixEntersAndBackspaceRewinds) {
  OPEN_OR_SKIP(f, url_config());
  f->type("www");
  EXPECT_EQ(f->press(kPeriod), wire(UpdateComposition{"www.", 4}));
  EXPECT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::Url);
  f->press(vk::kBackspace);
  InputState s = f->core().input_snapshot();
  EXPECT_EQ(s.exclusive_mode, ExclusiveMode::None);
  EXPECT_EQ(s.composition, "www");
  EXPECT_FALSE(s.candidates.empty());
  EXPECT_FALSE(f.feature->hijack());
  // Typed on, the address is committed as typed by Space.
  f->press(kPeriod);
  f->type("a1");
  EXPECT_EQ(f->press(vk::kSpace), commit_reply("www.a1"));
  expect_clean(f, "space");
  // The keypad's "." types "." although the keypad is not remapped; Delete at the end does nothing.
  f->type("www");
  f->press(kPeriod);
  f->press(0x6E);
  EXPECT_EQ(f->core().input_snapshot().mode_input.buffer, "www..");
  EXPECT_EQ(f->press(46), wire(Consumed{}));
  f->press(vk::kEscape);
  // Ctrl+C drops the buffer without committing it.
  f->type("www");
  f->press(kPeriod);
  EXPECT_EQ(f->press('C', kCtrl), wire(ClearComposition{}));
  expect_clean(f, "ctrl");
}

TEST(UrlMode, OffKeepsThePrefixAsInput) {
  config::Config c = modes_config();
  c.input.url.enabled = false;
  OPEN_OR_SKIP(f, c);
  f->type("www");
  f->press(kPeriod);
  EXPECT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::None);
}

// However temporary pinyin is entered, its label names the scheme it converts with, and that
// scheme goes when the mode does.
TEST(TempPinyin, EveryWayInNamesItsSchemeInTheLabel) {
  config::Config c = modes_config();
  c.schema.codetable.z_key_action = "temp_pinyin";
  c.ui.mode_indicator.style = "full";
  OPEN_OR_SKIP(f, c);
  const std::optional<std::string> scheme = f->core().engines().temp_pinyin_schema();
  ASSERT_TRUE(scheme);
  const std::string label = "临时" + scheme_short_name(*scheme);
  struct Way {
    std::string_view name;
    std::function<void()> enter;
    bool empty_list;  // the label shows while the list is empty
  };
  const Way ways[] = {
      {"lead key", [&] { f->press(kBacktick); }, true},
      {"hotkey", [&] { f.feature->run_hotkey("enter_temp_pinyin", {}); }, true},
      {"z hand-over",
       [&] {
         f->type("z");
         for (char ch : std::string_view("hong")) {
           if (f->core().input_snapshot().exclusive_mode != ExclusiveMode::None) break;
           f->type(std::string(1, ch));
         }
       },
       false},
  };
  for (const auto& [way, enter, empty_list] : ways) {
    enter();
    ASSERT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::TempPinyin) << way;
    EXPECT_EQ(f->core().input_snapshot().mode_input.scheme, *scheme) << way;
    if (empty_list) {
      const auto view = f->ui().last_view();
      ASSERT_TRUE(view) << way;
      EXPECT_EQ(view->mode_label, label) << way;
    }
    f->press(vk::kEscape);
    if (f->core().input_snapshot().exclusive_mode != ExclusiveMode::None) f->press(vk::kEscape);
    expect_clean(f, way);
  }
}

TEST(ZFallback, HandsOverWhenTheCodeStopsMatching) {
  config::Config c = modes_config();
  c.schema.codetable.z_key_action = "temp_pinyin";
  OPEN_OR_SKIP(f, c);
  // "z" alone is a Wubi code prefix; letters that make a dead code hand over to temporary pinyin.
  f->type("z");
  EXPECT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::None);
  std::string typed = "z";
  for (char ch : std::string_view("hong")) {
    typed += ch;
    f->type(std::string(1, ch));
    if (f->core().input_snapshot().exclusive_mode != ExclusiveMode::None) break;
  }
  InputState s = f->core().input_snapshot();
  ASSERT_EQ(s.exclusive_mode, ExclusiveMode::TempPinyin) << typed;
  EXPECT_EQ(s.mode_input.lead, "z");
  EXPECT_EQ(s.mode_input.buffer, typed.substr(1));
  EXPECT_EQ(s.preedit.substr(0, 1), "z");
  // Backspace before any edit restores the code as it was before the last letter.
  f->press(vk::kBackspace);
  s = f->core().input_snapshot();
  EXPECT_EQ(s.exclusive_mode, ExclusiveMode::None);
  EXPECT_EQ(s.composition, typed.substr(0, typed.size() - 1));
}

// A symbol scheme in the user's folder, borrowed by the backslash key.
constexpr std::string_view kSymScheme =
    "[schema]\nid = \"sym\"\nname = \"符号\"\n\n[engine]\ntype = \"codetable\"\n\n"
    "[overlay]\nkind = \"symbol\"\n\n[[dictionaries]]\nid = \"main\"\npath = \"sym.dict.yaml\"\ndefault = true\n";
constexpr std::string_view kSymDict = "---\nname: sym\nversion: \"1\"\n...\n→\tjt\t100\n←\tjt\t90\n★\tx\t80\n";
constexpr uint32_t kBackslash = 220;

config::Config special_config() {
  config::Config c = url_config();
  c.schema.available.push_back("sym");
  c.keys.key_actions["backslash"] = "special:sym";
  return c;
}

// Writes the symbol scheme before the first key reaches the scheme list.
void add_sym_scheme(Fixture& f) {
  for (const auto& folder : {f->user_dir() / "schemas", f->user_dir()}) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "sym.dict.yaml") << kSymDict;
  }
  std::ofstream(f->user_dir() / "schemas" / "sym.schema.toml") << kSymScheme;
  f->core().engines().invalidate_schema("sym");
}

// A special mode lays out its list as its scheme's overlay says, over the global layout, and the
// global one is back for the next list after the mode.
TEST(SpecialMode, TheSchemesOverlayLayoutHoldsWhileTheModeIs) {
  struct Row {
    std::string_view overlay;
    std::string_view in_mode;  // what the window is told on entering
  };
  for (const Row row : {Row{"vertical", "vertical"}, Row{"horizontal", ""}, Row{"follow", ""}}) {
    SCOPED_TRACE(row.overlay);
    OPEN_OR_SKIP(f, special_config());
    std::string scheme(kSymScheme);
    scheme.insert(scheme.find("kind = "), "candidate_layout = \"" + std::string(row.overlay) + "\"\n");
    add_sym_scheme(f);
    std::ofstream(f->user_dir() / "schemas" / "sym.schema.toml") << scheme;
    f->core().engines().invalidate_schema("sym");
    if (!f->core().engines().schema_index("sym")) GTEST_SKIP() << "the user's symbol scheme did not load";
    const auto sent = [&] {
      std::vector<std::string> out;
      for (const std::string& e : f->ui().events()) {
        if (e == "vertical" || e == "horizontal") out.push_back(e);
      }
      return out;
    };
    const size_t before = sent().size();
    f->press(kBackslash);
    ASSERT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::Special);
    const std::vector<std::string> all = sent();
    const std::vector<std::string> entering(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    if (row.in_mode.empty()) {
      EXPECT_TRUE(entering.empty()) << entering.size();
    } else {
      ASSERT_EQ(entering, std::vector<std::string>{std::string(row.in_mode)});
      f->press(vk::kEscape);
      ASSERT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::None);
      f->type("g");  // the next list shown
      EXPECT_EQ(sent().back(), "horizontal");
    }
  }
}

// Each exclusive mode comments its rows with its own template for the layout in force; one it
// lacks is the candidate window's, and an empty one of its own still wins. (The URL mode lists
// nothing, so its templates have no row to show on.)
TEST(ExclusiveModes, RowsTakeTheModesOwnCommentTemplate) {
  struct Mode {
    std::string_view label;
    std::function<void(Fixture&)> enter;
    std::string_view horizontal, vertical;  // the comments the rows get
  };
  const std::initializer_list<Mode> modes = {
      {"temp pinyin", [](Fixture& f) { f->press(kBacktick); f->type("zhong"); }, "P", "p"},
      {"temp English", [](Fixture& f) { f->type("Ab"); }, "E", ""},
      {"mix", [](Fixture& f) { f->press(kSemicolon); f->type("zhong"); }, "M", "g"},
      {"special", [](Fixture& f) { f->press(kBackslash); f->type("jt"); }, "S", "s"},
  };
  for (const std::string_view layout : {"horizontal", "vertical"}) {
    config::Config c = special_config();
    c.ui.candidate.layout = std::string(layout);
    c.ui.candidate.comment_template_horizontal = "G";
    c.ui.candidate.comment_template_vertical = "g";
    c.input.temp_pinyin.comment_template_horizontal = "P";
    c.input.temp_pinyin.comment_template_vertical = "p";
    c.input.temp_english.comment_template_horizontal = "E";
    c.input.temp_english.comment_template_vertical = "";
    c.schema.mix_modes.at(0).comment_template_horizontal = "M";
    OPEN_OR_SKIP(f, c);
    std::string scheme(kSymScheme);
    scheme.insert(scheme.find("kind = "), "comment_template_horizontal = \"S\"\ncomment_template_vertical = \"s\"\n");
    add_sym_scheme(f);
    std::ofstream(f->user_dir() / "schemas" / "sym.schema.toml") << scheme;
    f->core().engines().invalidate_schema("sym");
    if (!f->core().engines().schema_index("sym")) GTEST_SKIP() << "the user's symbol scheme did not load";
    for (const Mode& m : modes) {
      SCOPED_TRACE(std::string(layout) + " " + std::string(m.label));
      m.enter(f);
      ASSERT_NE(f->core().input_snapshot().exclusive_mode, ExclusiveMode::None);
      const auto view = f->ui().last_view();
      ASSERT_TRUE(view && !view->rows.empty());
      for (const view::CandidateRow& row : view->rows) {
        EXPECT_EQ(row.comment, layout == "vertical" ? m.vertical : m.horizontal) << row.text;
      }
      f->press(vk::kEscape);
      expect_clean(f, m.label);
    }
    f->type("g");  // normal input: the window's own
    const auto view = f->ui().last_view();
    ASSERT_TRUE(view && !view->rows.empty());
    EXPECT_EQ(view->rows.front().comment, layout == "vertical" ? "g" : "G");
  }
}

TEST(SpecialMode, BorrowedSchemeCommitsWithoutSwitching) {
  OPEN_OR_SKIP(f, special_config());
  add_sym_scheme(f);
  if (!f->core().engines().schema_index("sym")) GTEST_SKIP() << "the user's symbol scheme did not load";
  EXPECT_EQ(f->press(kBackslash), wire(UpdateComposition{"\\", 1}));
  InputState s = f->core().input_snapshot();
  ASSERT_EQ(s.exclusive_mode, ExclusiveMode::Special);
  EXPECT_EQ(s.exclusive_index, *f->core().engines().schema_index("sym"));
  EXPECT_TRUE(f.feature->special_info_present());
  f->type("jt");
  s = f->core().input_snapshot();
  ASSERT_EQ(s.candidates.size(), 2u);
  // Digits ignore Shift here: Shift+2 takes the second row.
  EXPECT_EQ(f->press('2', kShift), commit_reply("←"));
  expect_clean(f, "digit");
  EXPECT_EQ(f->core().engines().current_schema_id(), "wubi86");
  // A comma commits the highlighted row with the comma of the current punctuation mode.
  f->press(kBackslash);
  f->type("jt");
  EXPECT_EQ(f->press(kComma), commit_reply("→，"));
  // Enter right after the lead key commits the lead as typed; the lead key again types its
  // punctuation.
  f->press(kBackslash);
  EXPECT_EQ(f->press(vk::kEnter), commit_reply("\\"));
  f->press(kBackslash);
  EXPECT_NE(f->press(kBackslash), wire(Consumed{}));
  expect_clean(f, "lead again");
}

TEST(ZFallback, TheZKeyActionDecidesWhichCharactersHandOver) {
  struct Case {
    std::string_view action;
    std::string_view active;
    char after_z;  // typed after "z"
    ExclusiveMode want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"temp_english", "wubi86", '1', ExclusiveMode::TempEnglish},
           {"mix:quick_mix", "wubi86", '1', ExclusiveMode::Mix},
           {"temp_pinyin", "wubi86", '1', ExclusiveMode::None},  // letters only
           {"temp_pinyin", "pinyin_simp", 'x', ExclusiveMode::None},  // never in a pinyin scheme
           {"special:none", "wubi86", '1', ExclusiveMode::None},
       }) {
    config::Config cfg = modes_config();
    cfg.schema.active = std::string(c.active);
    cfg.schema.codetable.z_key_action = std::string(c.action);
    OPEN_OR_SKIP(f, cfg);
    f->type("z");
    f->type(std::string(1, c.after_z));
    const InputState s = f->core().input_snapshot();
    EXPECT_EQ(s.exclusive_mode, c.want) << c.action << " " << c.active;
    if (c.want == ExclusiveMode::TempEnglish) {
      EXPECT_EQ(s.mode_input.lead, "z");
      EXPECT_EQ(s.mode_input.buffer, "1");
      // Enter commits the typed "z" with the buffer, as temporary pinyin does.
      EXPECT_EQ(f->press(vk::kEnter), commit_reply("z1"));
    }
    if (c.want == ExclusiveMode::Mix) { EXPECT_EQ(s.mode_input.buffer, "1"); }
  }
}

TEST(MixMode, PrimaryPinyinPlaceholderAndRefusedModes) {
  config::Config c = modes_config();
  c.schema.primary_pinyin.clear();
  config::MixModeConfig broken;
  broken.id = "broken";
  broken.members = {"no_such_scheme"};
  c.schema.mix_modes.push_back(broken);
  c.keys.key_actions["backslash"] = "mix:broken";
  OPEN_OR_SKIP(f, c);
  const auto cfg = f->core().config_snapshot();
  const auto members = f.feature->mix_mode_members(0, *cfg);
  EXPECT_NE(std::find(members.begin(), members.end(), "pinyin"), members.end());
  EXPECT_TRUE(f.feature->mix_mode_members(7, *cfg).empty());
  // A mode none of whose members loads and without quick input is not entered: the key types on.
  f->press(220);
  EXPECT_EQ(f->core().input_snapshot().exclusive_mode, ExclusiveMode::None);
}

TEST(MixMode, PartialChoiceThenUndoRestoresTheInput) {
  OPEN_OR_SKIP(f);
  f->press(kSemicolon);
  f->type("nihao");
  const InputState before = f->core().input_snapshot();
  size_t row = before.candidates.size();
  for (size_t i = 0; i < before.candidates.size() && i < 5; ++i) {
    if (before.candidates[i].consumed_len == 2) row = i;
  }
  if (row == before.candidates.size()) GTEST_SKIP() << "no single-syllable row on the first page";
  f->press(static_cast<uint32_t>('1' + row));
  InputState s = f->core().input_snapshot();
  EXPECT_EQ(s.mode_input.buffer, "hao");
  EXPECT_EQ(s.mode_text, before.candidates[row].text);
  f->press(vk::kBackspace);
  s = f->core().input_snapshot();
  EXPECT_EQ(s.mode_input.buffer, "nihao");
  EXPECT_TRUE(s.mode_text.empty());
}

// Every abandon path leaves every mode with a clean input state.
TEST(ExclusiveModes, EveryAbandonPathLeavesACleanState) {
  config::Config c = special_config();
  c.keys.key_actions["quote"] = "temp_english";
  OPEN_OR_SKIP(f, c);
  add_sym_scheme(f);
  const bool have_sym = f->core().engines().schema_index("sym").has_value();
  // Temporary pinyin with a partial choice held, when the first page has one.
  auto temp_pinyin_with_held_choice = [&] {
    f->press(kBacktick);
    f->type("nihao");
    const InputState s = f->core().input_snapshot();
    for (size_t i = 0; i < s.candidates.size() && i < 5; ++i) {
      if (s.candidates[i].consumed_len == 2) {
        f->press(static_cast<uint32_t>('1' + i));
        break;
      }
    }
  };
  struct Mode {
    std::string_view label;
    std::function<void()> enter;
  };
  struct Path {
    std::string_view label;
    std::function<void()> abandon;
  };
  const std::initializer_list<Mode> modes = {
      {"temp pinyin", temp_pinyin_with_held_choice},
      {"temp English", [&] { f->press(kQuote); f->type("abc"); }},
      {"url", [&] { f->type("www"); f->press(kPeriod); f->type("x"); }},
      {"mix", [&] { f->press(kSemicolon); f->type("zhong"); }},
      {"url untouched", [&] { f->type("www"); f->press(kPeriod); }},  // a live hijack record
      {"special", [&] { f->press(have_sym ? kBackslash : kSemicolon); f->type("jt"); }},
  };
  const std::initializer_list<Path> paths = {
      {"focus lost", [&] { f->core().reset_input_state(); }},
      {"escape", [&] { f->press(vk::kEscape); }},
      {"scheme switch", [&] { f.feature->run_hotkey("switch_schema:pinyin_simp", {}); f.feature->run_hotkey("switch_schema:wubi86", {}); }},
      {"scheme toggle", [&] { f.feature->run_hotkey("toggle_schema:pinyin_simp", {}); f.feature->run_hotkey("toggle_schema:pinyin_simp", {}); }},
      {"mode from another", [&] { f.feature->run_hotkey("enter_temp_pinyin", {}); f->press(vk::kEscape); }},
      {"chinese off", [&] { f->core().set_chinese_mode(false); f->core().set_chinese_mode(true); }},
  };
  for (const Mode& m : modes) {
    for (const Path& p : paths) {
      m.enter();
      ASSERT_NE(f->core().input_snapshot().exclusive_mode, ExclusiveMode::None) << m.label;
      p.abandon();
      expect_clean(f, std::string(m.label) + " / " + std::string(p.label));
      EXPECT_EQ(f->core().engines().current_schema_id(), "wubi86") << p.label;
    }
  }
}

// One record serves every mode: each mode's lead and typing land in it and move its caret, the
// caret keys work on it, and a mode entered from another one starts with none of that input.
TEST(ExclusiveModes, EachModeTypesIntoTheOneRecordAndTheNextModeStartsItAfresh) {
  config::Config c = special_config();
  c.keys.key_actions["quote"] = "temp_english";
  OPEN_OR_SKIP(f, c);
  add_sym_scheme(f);
  struct Row {
    std::string_view label;
    ExclusiveMode mode;
    std::function<void()> enter;
    std::string_view lead, typed;
  };
  std::vector<Row> rows = {
      {"temp pinyin", ExclusiveMode::TempPinyin, [&] { f->press(kBacktick); f->type("nihao"); }, "`", "nihao"},
      {"temp English", ExclusiveMode::TempEnglish, [&] { f->press(kQuote); f->type("abc"); }, "'", "abc"},
      {"url", ExclusiveMode::Url, [&] { f->type("www"); f->press(kPeriod); f->type("x"); }, "", "www.x"},
      {"mix", ExclusiveMode::Mix, [&] { f->press(kSemicolon); f->type("zhong"); }, ";", "zhong"},
  };
  if (f->core().engines().schema_index("sym")) {
    rows.push_back({"special", ExclusiveMode::Special, [&] { f->press(kBackslash); f->type("jt"); }, "\\", "jt"});
  }
  size_t switched = 0;
  for (const Row& row : rows) {
    for (const std::string_view next : {"enter_temp_pinyin", "enter_special:sym"}) {
      row.enter();
      InputState s = f->core().input_snapshot();
      ASSERT_EQ(s.exclusive_mode, row.mode) << row.label;
      EXPECT_EQ(s.mode_input.buffer, row.typed) << row.label;
      EXPECT_EQ(s.mode_input.cursor, row.typed.size()) << row.label;
      EXPECT_EQ(s.mode_input.lead, row.lead) << row.label;
      f->press(vk::kHome);
      EXPECT_EQ(f->core().input_snapshot().mode_input.cursor, 0u) << row.label;
      f->press(vk::kEnd);
      EXPECT_EQ(f->core().input_snapshot().mode_input.cursor, row.typed.size()) << row.label;
      // The hotkeys carry no lead key: the next mode's record is empty whatever this one held.
      f.feature->run_hotkey(next, {});
      s = f->core().input_snapshot();
      const std::string label = std::string(row.label) + " / " + std::string(next);
      // The mode asked for is the one active (or did not load): it stays as it is.
      if (s.exclusive_mode != ExclusiveMode::None && s.exclusive_mode != row.mode) {
        ++switched;
        EXPECT_TRUE(s.mode_input.buffer.empty()) << label << ": " << s.mode_input.buffer;
        EXPECT_TRUE(s.mode_input.lead.empty()) << label << ": " << s.mode_input.lead;
        EXPECT_EQ(s.mode_input.cursor, 0u) << label;
        EXPECT_FALSE(s.mode_input.repeat_shown) << label;
        EXPECT_EQ(s.preedit, "") << label;
      }
      f->press(vk::kEscape);
      expect_clean(f, label);
    }
  }
  EXPECT_GE(switched, rows.size() - 1);  // every mode but temporary pinyin into temporary pinyin
}

// A table of (key, value) rows in key order, as the converter's loader leaves it.
lexicon::S2tDict dict_of(std::vector<std::pair<std::string, std::string>> rows) {
  lexicon::S2tDict d;
  for (const auto& [key, value] : rows) {
    lexicon::S2tEntry e;
    e.key_offset = static_cast<uint32_t>(d.pool.size());
    e.key_len = static_cast<uint16_t>(key.size());
    d.pool += key;
    e.value_offset = static_cast<uint32_t>(d.pool.size());
    e.value_len = static_cast<uint16_t>(value.size());
    d.pool += value;
    d.entries.push_back(e);
    d.max_key_len = std::max<uint16_t>(d.max_key_len, e.key_len);
  }
  return d;
}

TEST(TraditionalVariants, SingleCharactersGetTheirFurtherForms) {
  const lexicon::S2tConverter converter({{dict_of({{"发", "發"}, {"后", "後"}})}},
                                        dict_of({{"发", "發 髮"}, {"后", "後 后"}}), 0);
  auto row = [](std::string text) {
    Candidate c;
    c.text = std::move(text);
    return c;
  };
  Candidate fixed = row("发");
  fixed.output_text = "髮";
  Candidate command = row("发");
  set_mark(command, Mark::command);
  std::vector<Candidate> list = {row("发"), row("头发"), row("后"), fixed, command, row("天")};
  apply_s2t_variants(list, converter);
  std::vector<std::string> shown;
  for (const Candidate& c : list) shown.push_back(c.text + "/" + c.output_text.value_or(""));
  // The converter's own choice is not repeated; words, fixed forms and commands stay single.
  EXPECT_EQ(shown, (std::vector<std::string>{"发/", "发/髮", "头发/", "后/", "后/后", "发/髮", "发/", "天/"}));

  std::vector<Candidate> untouched = {row("发")};
  apply_s2t_variants(untouched, lexicon::S2tConverter({}, std::nullopt, 0));
  EXPECT_EQ(untouched.size(), 1u);
}

}  // namespace
}  // namespace kavelune::coordinator::modes

// Each test file that shares a unity batch defines its own.
#undef OPEN_OR_SKIP
