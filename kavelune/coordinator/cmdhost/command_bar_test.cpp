// Commands picked from the candidate list: what runs, in which order, what reaches the focused
// client and what the user is told; and what never runs when nobody picked the command.
#include "kavelune/coordinator/cmdhost/command_bar.h"

#include <gtest/gtest.h>

#include <map>

#include "kavelune/bridge/replies.h"
#include "kavelune/cmdbar/cmdbar_testing.h"
#include "kavelune/cmdbar/eval.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/cmdhost/cmdhost_testing.h"
#include "kavelune/coordinator/cmdhost/eval_context.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/program_ops.h"
#include "kavelune/coordinator/resources/phrases.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/lexicon/s2t.h"
#include "kavelune/quick/quick_expression.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::cmdhost {
namespace {

using namespace cmdhost::testing;
using bridge::Bytes;
using std::chrono::milliseconds;

Bytes typed(std::string_view text) { return bridge::encode_insert_text(text, std::nullopt, false, true, false, false); }

// Command phrases of the test's own: code -> (command, its own input text).
class CommandPhrases final : public PhraseSeam {
 public:
  using Table = std::map<std::string, std::pair<std::string, std::string>, std::less<>>;
  CommandPhrases(std::shared_ptr<PhraseSeam> commands, Table table)
      : commands_(std::move(commands)), table_(std::move(table)) {}

  std::vector<Candidate> exact_phrases(std::string_view code) override {
    const auto it = table_.find(code);
    if (it == table_.end()) return {};
    Candidate c;
    c.text = "命令";
    c.command = lexicon::SparseText(it->second.first);
    c.command_input = lexicon::SparseText(it->second.second);
    set_mark(c, Mark::command);
    return {c};
  }
  void run_command(const Candidate& c, std::string_view argument) override { commands_->run_command(c, argument); }
  std::optional<std::string> command_text(const Candidate& c, std::string_view input) override {
    return commands_->command_text(c, input);
  }
  std::string command_actions(const Candidate& c) override { return commands_->command_actions(c); }

 private:
  std::shared_ptr<PhraseSeam> commands_;
  Table table_;
};

std::unique_ptr<Bench> open_with_phrases(std::string_view scheme, CommandPhrases::Table table,
                                         std::function<void(config::Config&)> tweak = {}) {
  return Bench::open(
      scheme, {}, true, std::nullopt,
      [table](std::shared_ptr<PhraseSeam> commands) {
        return std::make_shared<CommandPhrases>(std::move(commands), table);
      },
      std::move(tweak));
}

struct Recorded {
  std::unique_ptr<Bench> bench;
  std::shared_ptr<cmdbar::testing::RecordingHosts> hosts = std::make_shared<cmdbar::testing::RecordingHosts>();
  std::vector<milliseconds> pauses;
};

std::unique_ptr<Recorded> open_recorded() {
  auto r = std::make_unique<Recorded>();
  r->bench = Bench::open("wubi86", {}, true, cmdbar::testing::all_hosts(r->hosts));
  if (!r->bench) return nullptr;
  r->bench->bar->pause = [p = r.get()](milliseconds d) { p->pauses.push_back(d); };
  return r;
}

#define OPEN_OR_SKIP(var, expr) \
  auto var = expr;              \
  if (!var) GTEST_SKIP() << engine::testing::kNoShippedData

TEST(CommandRun, StepsRunInOrderWithTheirPauses) {
  struct Case {
    std::string_view name, command;
    std::vector<Bytes> pushed;
    std::vector<milliseconds> pauses;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"type, act, type", "$CC('x', type('ab'), clip.copy('q'), type('cd'))", {typed("ab"), typed("cd")},
       {milliseconds(30), milliseconds(30)}, {"clip.copy(q)"}},
      {"empty text sends nothing", "$CC('x', type(''))", {}, {}, {}},
      {"action first needs no pause", "$CC('x', clip.copy('q'), type('a'))", {typed("a")}, {milliseconds(30)},
       {"clip.copy(q)"}},
      {"the argument is the input code", "$CC('x', type(code()))", {typed("arg")}, {milliseconds(30)}, {}},
      {"an array phrase is no command", "$SS('g', 'a', $CC('b', clip.copy('q')))", {}, {}, {}},
      {"a plain template acts on nothing", "{'shown'}", {}, {}, {}},
  };
  for (const Case& c : cases) {
    OPEN_OR_SKIP(r, open_recorded());
    r->bench->bar->run_command(r->bench->typist->shared(), c.command, "arg");
    EXPECT_EQ(r->bench->pushed(), c.pushed) << c.name;
    EXPECT_EQ(r->pauses, c.pauses) << c.name;
    EXPECT_EQ(r->hosts->calls, c.calls) << c.name;
    EXPECT_TRUE(r->bench->typist->ui().toasts().empty()) << c.name;
  }
}

TEST(CommandRun, FailuresAreLoggedEachAndShownOnce) {
  OPEN_OR_SKIP(r, open_recorded());
  r->hosts->failures = {{"clip.copy", "剪贴板忙"}, {"open", "打不开"}};
  bridge::testing::LogCapture log;
  r->bench->bar->run_command(r->bench->typist->shared(), "$CC('x', type('a'), clip.copy('q'), open('z'), type('b'))", "");
  EXPECT_EQ(r->hosts->calls, (std::vector<std::string>{"clip.copy(q)", "open(z)"})) << "every step runs";
  EXPECT_EQ(r->bench->pushed(), (std::vector<Bytes>{typed("a"), typed("b")}));
  std::vector<std::string> warnings;
  for (const std::string& w : log.texts("WARN")) {
    if (w.starts_with("cmdbar")) warnings.push_back(w);
  }
  // The log names the failed step, not what it carried; the user sees the whole message.
  EXPECT_EQ(warnings, (std::vector<std::string>{"cmdbar 动作失败: clip.copy: failed (12 bytes)",
                                                "cmdbar 动作失败: open: failed (9 bytes)"}));
  const auto toasts = r->bench->typist->ui().toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].text, "命令执行失败：clip.copy: 剪贴板忙");
  EXPECT_EQ(toasts[0].kind, ToastKind::error);

  // Typed text with no application to take it is a failure too.
  r->bench->typist->ui().clear();
  r->bench->typist->push().set_active_token(0);
  r->bench->bar->run_command(r->bench->typist->shared(), "$CC('x', type('lost'))", "");
  ASSERT_EQ(r->bench->typist->ui().toasts().size(), 1u);
  EXPECT_EQ(r->bench->typist->ui().toasts()[0].text, "命令执行失败：没有可接收的前台客户端");
}

TEST(CommandRun, ParseErrorIsLoggedWithoutTheCommandAndShown) {
  OPEN_OR_SKIP(r, open_recorded());
  bridge::testing::LogCapture log;
  // The command's text may hold what the user typed or commits: the log has its size only.
  r->bench->bar->run_command(r->bench->typist->shared(), "$CC('秘密', ", "");
  const auto warnings = log.texts("WARN");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("cmdbar 命令求值失败 (14 bytes): parse error at offset ")) << warnings[0];
  EXPECT_EQ(warnings[0].find("秘密"), std::string::npos) << warnings[0];
  ASSERT_EQ(r->bench->typist->ui().toasts().size(), 1u);
  EXPECT_TRUE(r->bench->typist->ui().toasts()[0].text.starts_with("命令执行失败：parse error at offset "));
  EXPECT_TRUE(r->hosts->calls.empty());
}

TEST(CommandRun, PickedCommandRunsThroughTheKeyRoad) {
  const std::string date_command = "$CC('今天', type(date('YYYY-MM-DD')), clip.copy(code()))";
  OPEN_OR_SKIP(b, open_with_phrases("wubi86", {{"rqrq", {date_command, ""}}, {"yyyy", {date_command, "给定"}}}));
  struct Case {
    std::string_view code, clipboard;
  };
  for (const Case& c : std::initializer_list<Case>{{"rqrq", "rqrq"}, {"yyyy", "给定"}}) {
    b->typist->type(c.code);
    const auto view = b->typist->ui().last_view();
    ASSERT_TRUE(view);
    const auto row = std::find_if(view->rows.begin(), view->rows.end(), [](const auto& r) { return r.text.ends_with("命令"); });
    ASSERT_NE(row, view->rows.end()) << c.code;
    EXPECT_EQ(row->tooltip, "type(date(\"YYYY-MM-DD\")); clip.copy(code())") << "shown before it runs";
    b->typist->ui().clear();
    const Bytes reply = b->typist->press(static_cast<uint32_t>('1' + (row - view->rows.begin())));
    EXPECT_EQ(reply, coordinator::testing::wire(bridge::ClearComposition{})) << c.code;
    EXPECT_EQ(b->typist->ui().events().front(), "hide");
    ASSERT_TRUE(b->bar->wait_idle(milliseconds(10000)));
    const LocalTime now = local_now();
    EXPECT_EQ(b->pushed(), (std::vector<Bytes>{typed(fmt::format("{:04}-{:02}-{:02}", now.year, now.month, now.day))}));
    EXPECT_EQ(b->clipboard->text().value_or("?"), c.clipboard);
    EXPECT_TRUE(b->core().input_snapshot().composition.empty());
  }
}

TEST(CommandRun, NobodyPickedItSoNothingActs) {
  // "ggtt" leads with the command; the fifth letter begins a new code and commits what led.
  OPEN_OR_SKIP(b, open_with_phrases("wubi86", {{"ggtt", {"$CC('动作', clip.copy('boom'))", ""}},
                                               {"gggg", {"{calc('1+2')}", ""}}},
                                              [](config::Config& c) { c.schema.codetable.top_code_commit = true; }));
  b->typist->type("ggtt");
  auto view = b->typist->ui().last_view();
  ASSERT_TRUE(view && !view->rows.empty());
  if (!view->rows[0].text.ends_with("命令")) GTEST_SKIP() << "the phrase does not lead here";
  const Bytes reply = b->typist->type("g");
  EXPECT_NE(reply, coordinator::testing::wire(bridge::ClearComposition{}));
  b->bar->wait_idle(milliseconds(10000));
  EXPECT_EQ(b->clipboard->text().value_or("?"), "") << "the action did not run";
  EXPECT_EQ(b->core().input_snapshot().composition, "ggttg") << "what was typed is kept";
  EXPECT_TRUE(b->core().snapshot_commit_history().empty());

  // A command that only shows text commits that text.
  b->typist->press(0x1B);
  b->typist->type("gggg");
  view = b->typist->ui().last_view();
  ASSERT_TRUE(view && !view->rows.empty());
  if (!view->rows[0].text.ends_with("命令")) GTEST_SKIP() << "the phrase does not lead here";
  const Bytes text_reply = b->typist->type("g");
  const auto history = b->core().snapshot_commit_history();
  ASSERT_FALSE(history.empty()) << ::testing::PrintToString(text_reply) << " "
                                << ::testing::PrintToString(b->core().input_snapshot().composition);
  EXPECT_EQ(history[0], "3");
}

// A punctuation or keypad key ends the code; it is not a pick of the highlighted command. A
// command that acts stays listed with the key eaten; one that shows text commits that text.
TEST(CommandRun, PunctuationAndKeypadDoNotPickACommand) {
  OPEN_OR_SKIP(b, open_with_phrases("wubi86", {{"ggtt", {"$CC('动作', clip.copy('boom'))", ""}},
                                               {"gggg", {"{calc('1+2')}", ""}}},
                                              [](config::Config& c) { c.schema.codetable.punct_commit = true; }));
  constexpr uint32_t kComma = 188, kNumpad1 = 0x61;
  for (uint32_t key : {kComma, kNumpad1}) {
    b->typist->type("ggtt");
    auto view = b->typist->ui().last_view();
    ASSERT_TRUE(view && !view->rows.empty());
    if (!view->rows[0].text.ends_with("命令")) GTEST_SKIP() << "the phrase does not lead here";
    EXPECT_EQ(b->typist->press(key), coordinator::testing::wire(bridge::Consumed{})) << key;
    b->bar->wait_idle(milliseconds(10000));
    EXPECT_EQ(b->clipboard->text().value_or("?"), "") << "the action did not run";
    EXPECT_EQ(b->core().input_snapshot().composition, "ggtt");
    b->typist->press(0x1B);

    b->typist->type("gggg");
    view = b->typist->ui().last_view();
    ASSERT_TRUE(view && !view->rows.empty());
    if (!view->rows[0].text.ends_with("命令")) GTEST_SKIP() << "the phrase does not lead here";
    const Bytes reply = b->typist->press(key);
    EXPECT_NE(reply, coordinator::testing::wire(bridge::ClearComposition{})) << key;
    const std::string want = key == kComma ? "3，" : "31";
    EXPECT_EQ(reply, coordinator::testing::wire(bridge::InsertText{want, std::nullopt, false, true, false})) << key;
    EXPECT_TRUE(b->core().input_snapshot().composition.empty());
  }
}

// The command bar's own phrase seam looks the user's phrases up: a program phrase shows its
// value, and one with actions is a command candidate that runs when picked.
TEST(CommandRun, PhrasesWithProgramsThroughTheCommandBarsSeam) {
  OPEN_OR_SKIP(b, Bench::open("wubi86"));
  store::Store& store = *CoreAccess::store(b->core());
  ASSERT_TRUE(store.put_phrase("xyxy", "{calc('6*7')}", {.weight = 5000}));
  ASSERT_TRUE(store.put_phrase("xyxw", "$CC('复制', clip.copy('zz'))", {.weight = 5000}));
  resources::reload_user_phrases(b->core().resources(), &store);
  const auto row_of = [&](const auto& pred) -> std::optional<size_t> {
    const InputState s = b->core().input_snapshot();
    for (size_t i = 0; i < s.candidates.size(); ++i) {
      if (pred(s.candidates[i])) return i;
    }
    return std::nullopt;
  };
  b->typist->type("xyxy");
  EXPECT_TRUE(row_of([](const Candidate& c) { return c.text == "42"; })) << "the value is shown";
  b->typist->press(0x1B);

  b->typist->type("xyxw");
  const auto row = row_of([](const Candidate& c) { return is_command(c); });
  ASSERT_TRUE(row && *row < 9);
  EXPECT_EQ(b->typist->press(static_cast<uint32_t>('1' + *row)), coordinator::testing::wire(bridge::ClearComposition{}));
  ASSERT_TRUE(b->bar->wait_idle(milliseconds(10000)));
  EXPECT_EQ(b->clipboard->text().value_or("?"), "zz");
}

// The bar's phrase seams look up the attached core whether they were made before the attach (the
// core's own) or after it; an unattached bar's seam has no phrases and keeps dictionary words.
TEST(CommandRun, PhraseSeamsMadeBeforeAndAfterTheAttachLookUpTheCore) {
  OPEN_OR_SKIP(b, Bench::open("wubi86"));
  store::Store& store = *CoreAccess::store(b->core());
  ASSERT_TRUE(store.put_phrase("xyxy", "短语", {.weight = 5000}));
  resources::reload_user_phrases(b->core().resources(), &store);
  const auto texts = [](const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const Candidate& c : list) out.push_back(c.text);
    return out;
  };
  const auto made_after = b->bar->phrase_seam();
  for (PhraseSeam* seam : {CoreAccess::seams(b->core()).phrases.get(), made_after.get()}) {
    EXPECT_EQ(texts(seam->exact_phrases("xyxy")), std::vector<std::string>{"短语"});
    EXPECT_EQ(texts(seam->phrase_completions("xyx")), std::vector<std::string>{"短语"});
    EXPECT_TRUE(seam->has_longer_phrase("xy"));
  }
  const auto unattached = CommandBar::create()->phrase_seam();
  EXPECT_TRUE(unattached->exact_phrases("xyxy").empty());
  EXPECT_FALSE(unattached->has_longer_phrase("xy"));
  Candidate word;
  word.text = "{calc('6*7')}";
  EXPECT_EQ(texts(unattached->eval_dict_candidates({word}, "ooox")), std::vector<std::string>{"{calc('6*7')}"});
}

// Only the words that may expand are evaluated: the others keep their place and every field,
// whether each word gives one value (taken in place) or some give none.
TEST(CommandRun, DictionaryWordsExpandAmongPlainOnes) {
  OPEN_OR_SKIP(b, Bench::open("wubi86"));
  const auto seam = b->bar->phrase_seam();
  const auto word = [](std::string text, int32_t weight) {
    Candidate c;
    c.text = std::move(text);
    c.code = "ooox";
    c.weight = weight;
    c.other_codes = {"oooy"};
    return c;
  };
  Candidate phrase = word("{calc('1+1')}", 4);
  phrase.phrase = true;
  const auto shown = [](const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const Candidate& c : list) out.push_back(std::to_string(c.weight) + ":" + c.text);
    return out;
  };
  const std::vector<Candidate> one_each = {word("中", 1), word("{calc('6*7')}", 2), word("国", 3), phrase};
  const auto got = seam->eval_dict_candidates(one_each, "ooox");
  EXPECT_EQ(shown(got), (std::vector<std::string>{"1:中", "2:42", "3:国", "4:{calc('1+1')}"}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], one_each[0]);
  EXPECT_EQ(got[1].other_codes, std::vector<std::string>{"oooy"});
  // An empty value leaves its word out; an unknown template shows as it is.
  const std::vector<Candidate> mixed = {word("{calc('6*7')}", 1), word("中", 2), word("$NOPE", 3), word("{''}", 4),
                                        word("国", 5)};
  EXPECT_EQ(shown(seam->eval_dict_candidates(mixed, "ooox")),
            (std::vector<std::string>{"1:42", "2:中", "3:$NOPE", "5:国"}));
}

// A phrase program reads what the command bar's own programs read: the last commit, the
// clipboard (the host text) and a character's comment.
TEST(CommandRun, PhraseProgramsSeeTheCommitsTheClipboardAndComments) {
  OPEN_OR_SKIP(b, Bench::open("wubi86"));
  store::Store& store = *CoreAccess::store(b->core());
  ASSERT_TRUE(store.put_phrase("ooov", "{last()}|{clip()}|{dict.rev('中')}", {.weight = 5000}));
  resources::reload_user_phrases(b->core().resources(), &store);
  ASSERT_TRUE(b->clipboard->set_text("zz"));
  b->typist->type("ggtt ");
  ASSERT_EQ(b->core().snapshot_commit_history().front(), "五笔");
  b->typist->type("ooov");
  const InputState s = b->core().input_snapshot();
  ASSERT_FALSE(s.candidates.empty());
  EXPECT_TRUE(s.candidates[0].text.starts_with("五笔|zz|中: k/kh/khk")) << s.candidates[0].text;
}

// A dictionary word whose text is a program shows its value in the list, as a phrase does; one
// whose value is empty leaves the list.
TEST(CommandRun, DictionaryWordsThatAreProgramsShowTheirValue) {
  OPEN_OR_SKIP(b, Bench::open("wubi86"));
  store::Store& store = *CoreAccess::store(b->core());
  const std::string scheme = b->core().engines().storage_schema_id("wubi86");
  ASSERT_TRUE(store.add_user_word(scheme, "ooox", "{calc('6*7')}", 5000, 0));
  ASSERT_TRUE(store.add_user_word(scheme, "ooox", "{code()}{''}", 4000, 0));
  ASSERT_TRUE(store.add_user_word(scheme, "ooox", "{''}", 3000, 0));
  b->typist->type("ooox");
  std::vector<std::string> texts;
  for (const Candidate& c : b->core().input_snapshot().candidates) texts.push_back(c.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"42", "ooox"}));
}

TEST(CommandRun, WithoutTheCoordinatorTheCommandIsDropped) {
  auto bar = CommandBar::create();
  bridge::testing::LogCapture log;
  bar->spawn_command("$CC('x', clip.copy('q'))", "");
  EXPECT_EQ(log.texts("WARN"), std::vector<std::string>{"cmdbar: self_weak 未装配，命令跳过"});
  EXPECT_TRUE(bar->wait_idle(milliseconds(0)));

  // Picked through the key road of a coordinator the command bar was never attached to: the
  // reply still clears the composition and the window is hidden.
  Seams seams;
  seams.phrases = std::make_shared<CommandPhrases>(
      bar->phrase_seam(), CommandPhrases::Table{{"rqrq", {"$CC('x', clip.copy('q'))", ""}}});
  auto t = coordinator::testing::Typist::open(coordinator::testing::shipped_config("wubi86"), true, seams);
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  t->type("rqrq");
  const auto view = t->ui().last_view();
  ASSERT_TRUE(view);
  const auto row = std::find_if(view->rows.begin(), view->rows.end(), [](const auto& r) { return r.text.ends_with("命令"); });
  ASSERT_NE(row, view->rows.end());
  log.clear();
  t->ui().clear();
  EXPECT_EQ(t->press(static_cast<uint32_t>('1' + (row - view->rows.begin()))),
            coordinator::testing::wire(bridge::ClearComposition{}));
  EXPECT_EQ(t->ui().events().front(), "hide");
  EXPECT_EQ(log.texts("WARN"), std::vector<std::string>{"cmdbar: self_weak 未装配，命令跳过"});
}

TEST(EvalContext, CopiesOneInstantAndTheCoordinatorsTexts) {
  OPEN_OR_SKIP(b, Bench::open("wubi86"));
  b->core().set_host_diag_text("app.exe", "标题", "选中");
  {
    EvalSources sources = eval_sources(b->core(), "code");
    EXPECT_TRUE(sources.history.empty());
    CoordinatorEvalContext context(sources, b->bar->hosts(), &b->bar->actions(), b->typist->shared());
    EXPECT_EQ(context.last_commit(1), "") << "no commit yet";
  }
  b->typist->type("ggtt");
  b->typist->press(' ');
  b->clipboard->set_text("剪");
  CoordinatorEvalContext context(eval_sources(b->core(), "code"), b->bar->hosts(), &b->bar->actions(),
                                 b->typist->shared());
  EXPECT_EQ(context.input_code(), "code");
  EXPECT_EQ(context.last_commit(1), "五笔");
  EXPECT_EQ(context.last_commit(0), "");
  EXPECT_EQ(context.last_commit(2), "");
  EXPECT_EQ(context.clipboard(3), "剪");
  EXPECT_EQ(context.selected_text(), "选中");
  EXPECT_EQ(context.foreground_app(), "app.exe");
  EXPECT_EQ(context.foreground_title(), "标题");
  auto last = cmdbar::evaluate_source("{last()}", context, cmdbar::command_registry());
  ASSERT_TRUE(last);
  EXPECT_EQ(std::get<cmdbar::EvalOutput>(*last).text, "五笔");

  // Every date and time of one evaluation is the context's one instant, not the clock's.
  EvalSources fixed = eval_sources(b->core(), "");
  fixed.eval_time = LocalTime{2025, 3, 9, 14, 5, 7, 0, 0, 0, 0};
  CoordinatorEvalContext then(fixed, b->bar->hosts(), &b->bar->actions(), b->typist->shared());
  auto out = cmdbar::evaluate_source("{date('YYYY-MM-DD')} {time('HH:mm:ss')} {time('HH:mm:ss')}", then,
                                     cmdbar::command_registry());
  ASSERT_TRUE(out) << out.error().text();
  EXPECT_EQ(std::get<cmdbar::EvalOutput>(*out).text, "2025-03-09 14:05:07 14:05:07");
}

// s2t converts with the core's simplified-to-traditional chain once its tables are loaded; t2s
// has no table in the service and keeps the text.
TEST(EvalContext, TraditionalFormsComeFromTheCoresChain) {
  OPEN_OR_SKIP(b, Bench::open("wubi86"));
  const auto run = [&](std::string_view source) {
    CoordinatorEvalContext context(eval_sources(b->core(), ""), b->bar->hosts(), &b->bar->actions(),
                                   b->typist->shared());
    auto out = cmdbar::evaluate_source(source, context, cmdbar::command_registry());
    return out ? std::get<cmdbar::EvalOutput>(*out).text : out.error().text();
  };
  CoreResources& res = b->core().resources();
  {
    std::lock_guard lock(res.s2t_mutex);
    res.s2t.reset();
  }
  EXPECT_EQ(run("{s2t('头发')}"), "头发") << "no tables: the text as it is";
  lexicon::S2tDict phrases;
  for (const auto& [key, value] : std::initializer_list<std::pair<std::string, std::string>>{{"头发", "頭髮"}}) {
    lexicon::S2tEntry e;
    e.key_offset = static_cast<uint32_t>(phrases.pool.size());
    e.key_len = static_cast<uint16_t>(key.size());
    phrases.pool += key;
    e.value_offset = static_cast<uint32_t>(phrases.pool.size());
    e.value_len = static_cast<uint16_t>(value.size());
    phrases.pool += value;
    phrases.entries.push_back(e);
    phrases.max_key_len = std::max<uint16_t>(phrases.max_key_len, e.key_len);
  }
  {
    std::lock_guard lock(res.s2t_mutex);
    res.s2t = std::make_shared<const lexicon::S2tConverter>(std::vector<lexicon::S2tGroup>{{phrases}},
                                                            std::nullopt, 0);
  }
  EXPECT_EQ(run("{s2t('头发')}"), "頭髮");
  EXPECT_EQ(run("{t2s('頭髮')}"), "頭髮");
}

TEST(ProgramOps, PhrasesAndFormatsAreOnlyShown) {
  const quick::ProgramOps ops = command_bar_program_ops();
  const auto format = quick::make_quick_expression_evaluator(ops, [] { return LocalTime{2025, 3, 9}; });
  EXPECT_EQ(format("{expr()}={result()}", quick::CalcValue{"1+2*3", "7"}), "1+2*3=7");
  EXPECT_EQ(format("{year()}-{month(pad=2)}", quick::DateValue{2025, 3, 9}), "2025-03");
  EXPECT_EQ(format("{clip.copy('x')}", quick::DateValue{}), std::nullopt) << "a side effect is refused";

  quick::PhraseEvalContext context;
  context.code = "rq";
  context.history = {"上次"};
  struct Case {
    std::string_view source;
    std::string text;
    bool actions;
  };
  for (const Case& c : std::initializer_list<Case>{{"{last()}{code()}", "上次rq", false},
                                                   {"$CC('显示', clip.copy('x'))", "显示", true},
                                                   {"plain", "plain", false}}) {
    auto out = ops.evaluate_source(c.source, context);
    ASSERT_TRUE(out) << c.source << ": " << out.error().message;
    const auto& value = std::get<quick::ProgramValue>(*out);
    EXPECT_EQ(value.text, c.text) << c.source;
    EXPECT_EQ(value.has_actions, c.actions) << c.source;
  }
  EXPECT_FALSE(ops.evaluate_source("{proc.shell('del x')}", context)) << "only a picked command acts";
  auto array = ops.parse("$SS('组', 'a', 'b')");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->kind, quick::ProgramKind::array);
  EXPECT_EQ(array->text, "组");
  EXPECT_TRUE(ops.has_array_marker("$AA('g', 'a')"));
  EXPECT_FALSE(ops.has_array_marker("'$AA('"));
}

}  // namespace
}  // namespace kavelune::coordinator::cmdhost

// Each test file that shares a unity batch defines its own.
#undef OPEN_OR_SKIP
