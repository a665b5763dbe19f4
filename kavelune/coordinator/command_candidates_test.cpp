#include "kavelune/coordinator/command_candidates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace kavelune::coordinator {
namespace {

using ::testing::ElementsAre;

// Stands in for the command-bar language: answers by command text and keeps the last context.
struct FakeEvaluator final : CommandEvaluator {
  std::map<std::string, CommandOutcome, std::less<>> answers;
  std::optional<CommandContext> seen;
  CommandOutcome evaluate(std::string_view command, const CommandContext& context) override {
    seen = context;
    const auto it = answers.find(command);
    return it == answers.end() ? CommandOutcome{} : it->second;
  }
};

TEST(CommitHistory, KeepsTheSixteenLatestNewestFirst) {
  CommitHistory history;
  for (int i = 1; i <= 17; ++i) history.push(std::to_string(i));
  history.push("");
  const auto texts = history.snapshot();
  ASSERT_EQ(texts.size(), 16u);
  EXPECT_EQ(texts.front(), "17");
  EXPECT_EQ(texts.back(), "2");  // the first commit is gone
}

TEST(EvalCommandText, OnlyTextOutcomesGiveText) {
  FakeEvaluator fake;
  fake.answers = {{"sum", {CommandOutcome::Kind::Text, "3"}},
                  {"blank", {CommandOutcome::Kind::Text, ""}},
                  {"open", {CommandOutcome::Kind::Action, "ignored"}},
                  {"bad(", {CommandOutcome::Kind::Error, ""}}};
  CommitHistory history;
  HostTexts hosts;
  const CommandSources sources{&fake, &history, &hosts};
  EXPECT_EQ(eval_command_text(sources, "sum", "js"), "3");
  EXPECT_EQ(eval_command_text(sources, "blank", "js"), "");
  EXPECT_EQ(eval_command_text(sources, "open", "js"), std::nullopt);
  EXPECT_EQ(eval_command_text(sources, "bad(", "js"), std::nullopt);
  EXPECT_EQ(eval_command_text({nullptr, &history, &hosts}, "sum", "js"), std::nullopt) << "nothing installed";
}

TEST(EvalCommandText, SeesInputHistoryAndHostTexts) {
  FakeEvaluator fake;
  CommitHistory history;
  HostTexts hosts;
  const CommandSources sources{&fake, &history, &hosts};
  eval_command_text(sources, "x", "abc");
  ASSERT_TRUE(fake.seen);
  EXPECT_EQ(fake.seen->input, "abc");
  EXPECT_TRUE(fake.seen->commit_history.empty());
  EXPECT_EQ(fake.seen->host_texts, (std::array<std::string, 3>{})) << "empty before the host sends them";
  EXPECT_GE(fake.seen->now.year, 2024);

  history.push("你好");
  history.push("世界");
  hosts.set({"app", "title", "sel"});
  eval_command_text(sources, "x", "d");
  EXPECT_THAT(fake.seen->commit_history, ElementsAre("世界", "你好"));
  EXPECT_EQ(fake.seen->host_texts, (std::array<std::string, 3>{"app", "title", "sel"}));
}

TEST(ResolveCommandCandidate, TextCandidateOrNothing) {
  FakeEvaluator fake;
  fake.answers = {{"date()", {CommandOutcome::Kind::Text, "2026-12-17"}},
                  {"''", {CommandOutcome::Kind::Text, ""}},
                  {"open(\"x\")", {CommandOutcome::Kind::Action, ""}}};
  const CommandSources sources{&fake, nullptr, nullptr};
  const auto candidate = [](std::string_view command) {
    lexicon::Candidate c;
    c.text = "cmd";
    c.command = command;
    return c;
  };
  const CommandResolution text = resolve_command_candidate(sources, candidate("date()"), "rq");
  EXPECT_EQ(text.kind, CommandResolution::Kind::Text);
  EXPECT_EQ(text.text, "2026-12-17");
  EXPECT_EQ(resolve_command_candidate(sources, candidate("''"), "rq").kind, CommandResolution::Kind::None);
  const CommandResolution run = resolve_command_candidate(sources, candidate("open(\"x\")"), "rq");
  EXPECT_EQ(run.kind, CommandResolution::Kind::Candidate);
  ASSERT_TRUE(run.candidate);
  EXPECT_EQ(run.candidate->command.str(), "open(\"x\")");
}

}  // namespace
}  // namespace kavelune::coordinator
