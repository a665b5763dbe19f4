/*
 * Runs eval_cmdbar_dict_candidates over hand-made lists with the fake program operations. One test
 * counts clock and history reads to prove that a list with nothing to expand comes back equal and
 * costs none. The other fixes the date and history, mixes templates, programs and arrays, and
 * compares the results as "origin:text" strings, so that order, dropped words and split arrays all
 * show in one comparison.
 */
#include "kavelune/quick/dict_candidates.h"

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/quick/program_testing.h"

namespace kavelune::quick {
namespace {

const ProgramOps& ops_dict_candidates_test() {
  static const ProgramOps o = fakes::fake_program_ops();
  return o;
}

DictCandidate word(size_t origin, std::string text, std::string code = "rq") {
  DictCandidate c;
  c.origin = origin;
  c.text = std::move(text);
  c.code = std::move(code);
  return c;
}

TEST(DictCandidates, LeavesAPlainListAloneWithoutReadingTheClock) {
  int reads = 0;
  DictEvalInputs inputs{[&] { ++reads; return local_now(); }, [&] { ++reads; return std::vector<std::string>{}; },
                        nullptr, &ops_dict_candidates_test()};
  std::vector<DictCandidate> list = {word(0, "日期"), word(1, "{h1}"), word(2, "$Y")};
  // Words 1 and 2 do hold template characters; the phrase flag and the command are what exempt
  // them.
  list[1].phrase = true;
  list[2].command = "x";
  const auto out = eval_cmdbar_dict_candidates(list, "rq", inputs);
  EXPECT_EQ(out, list);
  EXPECT_EQ(reads, 0);
}

TEST(DictCandidates, ExpandsTemplateAndProgramWords) {
  const LocalTime now{.year = 2024, .month = 5, .day = 17};
  DictEvalInputs inputs{[&] { return now; }, [] { return std::vector<std::string>{"上次"}; }, nullptr, &ops_dict_candidates_test()};
  testing::LogCapture logs("debug");
  const std::vector<DictCandidate> list = {
      word(0, "$Y年$M月$D日"), word(1, "$NOPE"),     word(2, "{h1}"),      word(3, "{empty}"),
      word(4, "{err}"),        word(5, "{act:跑}"), word(6, "普通"),      word(7, "$AA(显|甲|!乙|丙)"),
      word(8, "$AA(显|甲)", "rqx"), word(9, "$AA(空|!甲|)"), word(10, "$AA(码|子)", "")};
  const auto out = eval_cmdbar_dict_candidates(list, "rq", inputs);
  std::vector<std::string> got;
  for (const auto& c : out) got.push_back(std::to_string(c.origin) + ":" + c.text);
  // Origins 3 and 9 are absent because nothing showable was left of them, and 7 appears twice
  // because two of its elements survive.
  EXPECT_EQ(got, (std::vector<std::string>{"0:2024年5月17日", "1:$NOPE", "2:上次", "4:{err}", "5:跑", "6:普通", "7:甲",
                                           "7:丙", "8:显", "10:子"}));
  // Results shift against origins: index 4 is origin 5 because origin 3 vanished, and index 8 is
  // origin 8 because 7 gave two.
  EXPECT_EQ(out[4].command, "{act:跑}");
  const DictCandidate& array = out[8];
  EXPECT_TRUE(array.array_completion);
  EXPECT_EQ(array.display, "显");
  EXPECT_EQ(array.full_code, "rqx");
  EXPECT_EQ(array.source, "$AA(显|甲)");
  EXPECT_FALSE(out[6].array_completion);
  EXPECT_TRUE(logs.has("cmdbar 词库候选求值失败 (chars=5): boom"));
  // The word itself is the user's text and stays out of the log.
  EXPECT_FALSE(logs.has("cmdbar 词库候选求值失败 text={err}"));
}

}  // namespace
}  // namespace kavelune::quick
