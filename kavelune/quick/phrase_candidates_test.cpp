#include "kavelune/quick/phrase_candidates.h"

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/quick/program_testing.h"

namespace kavelune::quick {
namespace {

const ProgramOps& ops() {
  static const ProgramOps o = fakes::fake_program_ops();
  return o;
}

PhraseLookup lookup() {
  PhraseLookup l;
  l.now = LocalTime{.year = 2024, .month = 9, .day = 17, .hour = 9, .minute = 5, .second = 0, .millisecond = 0,
                    .weekday = 2, .utc_offset_minutes = 480, .unix_seconds = 1726535100};
  l.history = {"最近", "更早"};
  l.ops = &ops();
  return l;
}

std::vector<std::string> texts(const std::vector<PhraseCandidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

TEST(PhraseCandidates, BuildsTheIndexFromEnabledPhrasesInRankOrder) {
  const std::vector<store::PhraseEntry> entries = {
      {"a", "low", 1, 0, true, false, false}, {"a", "off", 9, 0, false, false, false},
      {"a", "high-2", 5, 2, true, true, false}, {"a", "high-1", 5, 1, true, false, false}};
  const PhraseIndex index = build_phrase_index(entries);
  ASSERT_EQ(index.at("a").size(), 3u);
  EXPECT_EQ(index.at("a")[0].text, "high-1");
  EXPECT_EQ(index.at("a")[1].text, "high-2");
  EXPECT_TRUE(index.at("a")[1].is_system);
  EXPECT_EQ(index.at("a")[2].text, "low");
}

TEST(PhraseCandidates, TellsProgramsFromTemplates) {
  struct Case {
    std::string_view text;
    bool program;
  };
  for (const Case& c : std::initializer_list<Case>{{"a{b}", true},
                                                   {"a\\{b}", false},
                                                   {"${HH}:${mm}", false},
                                                   {"$${x}", true},
                                                   {"$AA(x|y)", true},
                                                   {"plain", false}}) {
    EXPECT_EQ(is_program_text(ops(), c.text), c.program) << c.text;
  }
}

TEST(PhraseCandidates, ExpandsExactMatchesOfEveryKind) {
  PhraseIndex index;
  index["sj"] = {{"$HH:$mm", 9, 0, true},       {"{h1}", 8, 0, false},   {"{empty}", 7, 0, false},
                 {"{act:执行}", 6, 0, false},    {"{act:}", 5, 0, false}, {"$AA(显示|甲|!乙||丙)", 4, 0, false},
                 {"{code}-{host}", 3, 0, false}, {"{rev}", 2, 0, false}, {"{h0}{h3}", 1, 0, false}};
  const HostServices host{[] { return std::string("宿主"); },
                          [](std::string_view text, std::string_view t) { return std::string(text) + std::string(t); }};
  const auto list = expand_phrase_text(index, "sj", lookup(), host);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"09:05", "最近", "执行", "", "甲", "丙", "sj", "字T"}));
  EXPECT_TRUE(list[0].is_system);
  EXPECT_EQ(list[0].weight, 9);
  EXPECT_EQ(list[2].command, "{act:执行}");
  EXPECT_EQ(list[3].command, "{act:}");  // an empty value with actions stays: choosing it runs the command
  EXPECT_EQ(list[4].source, "$AA(显示|甲|!乙||丙)");
  EXPECT_EQ(list[4].command, std::nullopt);
  EXPECT_EQ(list[4].completion, "");
  EXPECT_TRUE(expand_phrase_text(index, "s", lookup(), host).empty());
  EXPECT_TRUE(expand_phrase_text({}, "sj", lookup(), host).empty());
}

TEST(PhraseCandidates, LogsOnlyTheLengthOfAPhraseThatFails) {
  PhraseIndex index;
  index["x"] = {{"机密$NOPE", 2, 0, false}, {"{err}", 1, 0, false}};
  testing::LogCapture logs("debug");
  EXPECT_TRUE(expand_phrase_text(index, "x", lookup(), {}).empty());
  EXPECT_TRUE(logs.has("短语模板变量不支持，该条被跳过 (chars=7)"));
  EXPECT_TRUE(logs.has("短语模板展开失败 code=x text=机密$NOPE"));
  EXPECT_TRUE(logs.has("cmdbar phrase eval failed (chars=5): boom"));
  EXPECT_TRUE(logs.has("cmdbar phrase eval failed text={err}"));
  for (const std::string& line : logs.lines()) {
    if (line.find("WARN") != std::string::npos) {
      EXPECT_EQ(line.find("机密"), std::string::npos) << line;
    }
  }
}

TEST(PhraseCandidates, CompletesLongerCodes) {
  PhraseIndex index;
  index["dz"] = {{"地址", 5, 0, false}};
  index["dzh"] = {{"地址号", 5, 0, false}, {"{'值'}", 5, 0, false}, {"{err}", 9, 0, false}, {"{bad", 9, 0, false}};
  index["dzc"] = {{"cmd{act:命令}", 5, 0, false}, {"cmd{act:隐}", 9, 0, false}};
  index["dzz"] = {{"$AA(数组|甲|乙)", 5, 0, false}, {"cmd{'a'};prefix=false", 9, 0, false},
                  {"cmd{'b'};prefix=true;prefix=\"false\"", 9, 0, false}, {"$AA(x|y);prefix=false;prefix=true", 7, 0, false}};
  const auto list = phrase_candidates(index, "dz", lookup(), 2);
  // Weight first; then the full code, absent counting as empty: plain texts before dzc, dzz.
  std::vector<std::string> got;
  for (const auto& c : list) got.push_back(c.text + "|" + c.full_code.value_or("-") + "|" + c.completion);
  std::vector<std::string> want = {"隐|dzc|c", "x|dzz|z", "地址号|-|", "值|-|", "命令|dzc|c", "数组|dzz|z"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(list[0].command, "cmd{act:隐}");
  EXPECT_EQ(list.back().command, std::nullopt);
  EXPECT_TRUE(phrase_candidates(index, "d", lookup(), 2).empty());
  EXPECT_TRUE(phrase_candidates(index, "", lookup(), 0).empty());
  EXPECT_TRUE(phrase_candidates(index, "dzh", lookup(), 1).empty());
}

TEST(PhraseCandidates, CompletionsSeeNoHost) {
  PhraseIndex index;
  index["ab"] = {{"{host}", 2, 0, false}, {"{rev}", 1, 0, false}, {"{h1}", 0, 0, false}};
  EXPECT_EQ(texts(phrase_candidates(index, "a", lookup(), 1)), (std::vector<std::string>{"最近"}));
}

}  // namespace
}  // namespace kavelune::quick
