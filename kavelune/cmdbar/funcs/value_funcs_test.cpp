#include "kavelune/cmdbar/funcs/value_funcs.h"

#include <set>

#include <gtest/gtest.h>

#include "kavelune/cmdbar/funcs/funcs_testing.h"

namespace kavelune::cmdbar {
namespace {

using testing::Case;
using testing::FakeContext;
using testing::run;

TEST(ValueFunctions, ReadTheContext) {
  FakeContext c;
  c.code = "=1+2";
  c.commits = {"latest", "before"};
  c.clips = {"now", "h1", "h2"};
  c.selection = "sel";
  c.app = "notepad.exe";
  c.window_title = "无标题";
  c.env = {{"HOME", "/home/x"}};
  for (const Case& k : std::initializer_list<Case>{
           {"{code()}", "=1+2"},
           {"{code(2)}", "1+2"},
           {"{tail(code, 2)}", "1+2"},
           {"{code(' 3.9 ')}", "+2"},
           {"{code('x')}", "error: code: expected integer, got x"},
           {"{code(' ')}", "error: code: expected integer, got empty string"},
           {"{last()}|{last(2)}|{last(3)}|{last(0)}|{last(-1)}", "latest|before|||"},
           {"{clip()}|{clip(1)}|{clip(2)}|{clip(5)}", "now|h1|h2|"},
           {"{sel()}|{app()}|{title()}", "sel|notepad.exe|无标题"},
           {"{env('HOME')}|{env('UNSET_VAR')}", "/home/x|"},
           {"{sel(1)}", "error: function sel called with 1 args (min=0, max=0)"},
           {"{date()}", "error: function date called with 0 args (min=1, max=2)"},
           {"{now('x')}", "error: function now called with 1 args (min=0, max=0)"},
       }) {
    EXPECT_EQ(run(k.source, c), k.want) << k.source;
  }
}

TEST(ValueFunctions, FormatTheContextsTime) {
  FakeContext c;  // 2025-03-09 14:05:07
  for (const Case& k : std::initializer_list<Case>{
           {"{date('YYYY-MM-DD')}", "2025-03-09"},
           {"{date('YYYY/M/D')}", "2025/3/9"},
           {"{date('YYYY年M月D日')}", "2025年3月9日"},
           {"{time()}", "14:05:07"},
           {"{time('h:mm')}", "2:05"},
           {"{time('YYYY')}", "2025"},
           {"{now()}", "2025-03-09 14:05:07"},
           {"{date('YYY')}", "25Y"},
           {"{date('MMM')}", "033"},
           {"{date('YYYYY')}", "2025Y"},
           {"{date('Date')}", "9ate"},
           {"{date('YYYY-MM-DD', '+1d')}", "2025-03-10"},
           {"{date('YYYY-MM-DD', '-2w')}", "2025-02-23"},
           {"{date('YYYY-MM-DD', '+3M')}", "2025-06-09"},
           {"{date('YYYY-MM-DD', '-1y')}", "2024-03-09"},
           {"{date('YYYY-MM-DD', '+-1d')}", "2025-03-08"},
           {"{date('YYYY-MM-DD', '')}", "2025-03-09"},
           {"{date('HH:mm', '+1d')}", "14:05"},
       }) {
    EXPECT_EQ(run(k.source, c), k.want) << k.source;
  }
  c.time.month = 1;
  c.time.day = 31;
  EXPECT_EQ(run("{date('YYYY-MM-DD', '+1M')}", c), "2025-02-28");
  c.time.year = 2024;
  EXPECT_EQ(run("{date('YYYY-MM-DD', '+1M')}", c), "2024-02-29");
}

TEST(TailChars, CountsCharacters) {
  struct Row {
    std::string_view text;
    int64_t n;
    std::string_view want;
  };
  for (const Row& r : std::initializer_list<Row>{{"abcdef", 3, "cdef"},
                                                 {"abc", 1, "abc"},
                                                 {"abc", 0, "abc"},
                                                 {"abc", -5, "abc"},
                                                 {"abc", 4, ""},
                                                 {"abc", 3, "c"},
                                                 {"汉字输入", 2, "字输入"},
                                                 {"", 2, ""}}) {
    EXPECT_EQ(tail_chars(r.text, r.n), r.want) << r.text << " " << r.n;
  }
}

TEST(Uuid, IsVersionFourInTheChosenForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto id = fn_uuid("");
    ASSERT_TRUE(id);
    ASSERT_EQ(id->size(), 36u);
    for (const size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ((*id)[dash], '-');
    EXPECT_EQ((*id)[14], '4');
    EXPECT_NE(std::string_view("89ab").find((*id)[19]), std::string_view::npos) << *id;
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef-"), std::string::npos) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 50u);
  for (const std::string_view flags : {"n", "nn"}) {
    auto id = fn_uuid(flags);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  for (const std::string_view flags : {"un", "NU"}) {
    auto id = fn_uuid(flags);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->size(), 32u);
    EXPECT_EQ(id->find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
  EXPECT_EQ(fn_uuid("u")->find_first_not_of("0123456789ABCDEF-"), std::string::npos);
  auto bad = fn_uuid("nx");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "uuid: unknown flag 'x' (want 'n' = no hyphen / 'u' = uppercase)");
}

}  // namespace
}  // namespace kavelune::cmdbar
