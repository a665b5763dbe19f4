/*
 * Checks the derived names, the splitting and repair of payloads, the round trip from join to
 * split, and the limits on both functions. The limit tests sit exactly on each bound and just past
 * it.
 */
#include "tolvui/platform/single_instance/payload.h"

#include <gtest/gtest.h>

namespace tolvui::platform {
namespace {

using Args = std::vector<std::string>;

TEST(SingleInstancePayload, NamesFollowTheKey) {
  EXPECT_EQ(single_instance_mutex_name("tolv.demo"), "Local\\tolv.demo_si_mutex");
  EXPECT_EQ(single_instance_class_name("tolv.demo"), "tolv.demo_si_win");
}

TEST(SingleInstancePayload, SplitsAtEveryNul) {
  struct Case {
    std::string_view payload;
    Args want;
  };
  using namespace std::string_view_literals;
  // The sv suffix keeps the full literal length; a view made from a plain char pointer would end
  // at the first NUL and hide the cases with embedded ones.
  for (const auto& c : std::initializer_list<Case>{
           {""sv, {}},
           {"app.exe"sv, {"app.exe"}},
           {"a\0b"sv, {"a", "b"}},
           {"a\0\0b"sv, {"a", "", "b"}},
           {"a\0"sv, {"a", ""}},
           {"\xE4\xB8\xAD\xE6\x96\x87\0x"sv, {"中文", "x"}},
           // Bad sequences become U+FFFD, one per maximal bad part, and never eat a NUL.
           {"a\xFF\0b\xE4\xB8"sv, {"a\xEF\xBF\xBD", "b\xEF\xBF\xBD"}},
           {"\xC0\xAF"sv, {"\xEF\xBF\xBD\xEF\xBF\xBD"}},
       }) {
    EXPECT_EQ(split_hand_over_payload(c.payload), std::optional<Args>(c.want)) << testing::PrintToString(c.payload);
  }
}

TEST(SingleInstancePayload, JoinRoundTripsThroughSplit) {
  const Args args = {"C:\\Program Files\\app.exe", "", "--open", "文件 名.txt"};
  const auto payload = join_hand_over_arguments(args);
  ASSERT_TRUE(payload);
  // The length is given because the literal contains NULs: 24 bytes of path, two NULs, 6 for
  // --open, one NUL and 14 for the UTF-8 file name make 47.
  EXPECT_EQ(*payload, std::string("C:\\Program Files\\app.exe\0\0--open\0文件 名.txt", 47));
  EXPECT_EQ(split_hand_over_payload(*payload), std::optional<Args>(args));
  EXPECT_EQ(join_hand_over_arguments({}), std::optional<std::string>(""));
}

TEST(SingleInstancePayload, BoundsArgumentCountAndSizeOnBothSides) {
  const Args at_count(kMaxHandOverArguments, "x");
  Args past_count = at_count;
  past_count.push_back("x");
  EXPECT_TRUE(join_hand_over_arguments(at_count));
  EXPECT_FALSE(join_hand_over_arguments(past_count));
  EXPECT_EQ(split_hand_over_payload(*join_hand_over_arguments(at_count)), std::optional<Args>(at_count));
  // Built by hand, since join refuses to produce 65 arguments.
  std::string past_count_payload = *join_hand_over_arguments(at_count) + std::string(1, '\0') + "x";
  EXPECT_FALSE(split_hand_over_payload(past_count_payload));

  // The separator counts towards the size: 32766 + 1 + 1 is exactly 32768, while the pair refused
  // below needs 32767 + 1 + 2 = 32770.
  const Args at_size = {std::string(kMaxHandOverBytes - 2, 'a'), "b"};
  EXPECT_EQ(join_hand_over_arguments(at_size)->size(), kMaxHandOverBytes);
  EXPECT_FALSE(join_hand_over_arguments({std::string(kMaxHandOverBytes - 1, 'a'), "bc"}));
  EXPECT_TRUE(split_hand_over_payload(std::string(kMaxHandOverBytes, 'a')));
  EXPECT_FALSE(split_hand_over_payload(std::string(kMaxHandOverBytes + 1, 'a')));
}

}  // namespace
}  // namespace tolvui::platform
