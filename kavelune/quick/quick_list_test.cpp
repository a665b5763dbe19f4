#include "kavelune/quick/quick_list.h"

#include <gtest/gtest.h>

namespace kavelune::quick {
namespace {

const QuickListEntry* find(const std::vector<QuickListEntry>& list, std::string_view id) {
  for (const QuickListEntry& e : list) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

TEST(QuickList, ListsEveryFormatWithSamples) {
  const auto list = quick_list(builtin_quick_formats(), {}, 2, {2024, 5, 17}, nullptr);
  ASSERT_EQ(list.size(), 25u);
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(list[i].kind, QuickKind::date);
    EXPECT_EQ(list[i].display_pos, i + 1);
    EXPECT_EQ(list[i].move_index, i);
    EXPECT_TRUE(list[i].enabled);
    EXPECT_FALSE(list[i].adjusted);
  }
  EXPECT_EQ(find(list, "date.lunar")->sample, "农历四月初十");
  EXPECT_EQ(find(list, "month_day.with_year_iso")->sample, "2024-05-17");
  EXPECT_EQ(find(list, "year_month.cn")->sample, "2024年5月");
  EXPECT_EQ(find(list, "number.thousands")->sample, "1,234.5");
  EXPECT_EQ(find(list, "calc.equation")->sample, "1+2*3=7");
  EXPECT_EQ(quick_list_json({list.back()}),
            R"([{"adjusted":false,"displayPos":2,"enabled":true,"id":"calc.equation","kind":"calc","moveIndex":1,)"
            R"("sample":"1+2*3=7","text":"$EXPR=$RESULT"}])");
}

TEST(QuickList, ShowsSwitchedOffFormatsWhereTheyWouldStand) {
  QuickFormatTable formats = builtin_quick_formats();
  formats.push_back({"date.festival", "$LF", 8, QuickKind::date});
  QuickAdjustments adjustments;
  adjustments["date"] = {{{"date.slash", 0}}, {"date.iso", "date.basic", "date.cn"}};
  const auto list = quick_list(formats, adjustments, 2, {2024, 5, 17}, nullptr);
  std::vector<std::string> order;
  for (size_t i = 0; i < 8; ++i) order.push_back(list[i].id + (list[i].enabled ? "" : "-"));
  // Full order with the move: slash, cn, cn_hans, iso, basic, lunar, ganzhi, festival.
  EXPECT_EQ(order, (std::vector<std::string>{"date.slash", "date.cn-", "date.cn_hans", "date.iso-", "date.basic-",
                                             "date.lunar", "date.lunar_ganzhi", "date.festival"}));
  const QuickListEntry& iso = *find(list, "date.iso");
  EXPECT_EQ(iso.display_pos, 4u);
  EXPECT_EQ(iso.move_index, std::nullopt);
  EXPECT_TRUE(iso.adjusted);
  EXPECT_EQ(find(list, "date.lunar")->move_index, 2u);
  EXPECT_TRUE(find(list, "date.slash")->adjusted);
  EXPECT_FALSE(find(list, "date.lunar")->adjusted);
  EXPECT_EQ(find(list, "date.festival")->sample, "");  // no festival that day
  EXPECT_NE(quick_list_json(list).find(R"("id":"date.iso","kind":"date","moveIndex":null)"), std::string::npos);
}

TEST(QuickList, SwitchingOffOneFormatKeepsItsPlace) {
  QuickAdjustments adjustments;
  adjustments["date"] = {{}, {"date.iso"}};
  const auto list = quick_list(builtin_quick_formats(), adjustments, 2, {2024, 5, 17}, nullptr);
  EXPECT_EQ(list[2].id, "date.iso");
  EXPECT_FALSE(list[2].enabled);
  EXPECT_EQ(list[2].display_pos, 3u);
  EXPECT_EQ(list[3].id, "date.basic");
  EXPECT_EQ(list[3].display_pos, 4u);
  EXPECT_EQ(list[3].move_index, 2u);
}

}  // namespace
}  // namespace kavelune::quick
