/*
 * Evaluates quick-input expressions against a fake context whose variables are filled in by hand,
 * then compares the rendered text or error. Dates and numbers each get a table of cases covering
 * the named parameters and their bad values. The last test leaves the variables out, to show which
 * functions turn absence into empty text and which report it. It also checks that the quick-input
 * and command registries do not offer each other's functions.
 */
#include <gtest/gtest.h>

#include "kavelune/cmdbar/funcs/funcs_testing.h"

namespace kavelune::cmdbar {
namespace {

using testing::Case;
using testing::FakeContext;

// Uses the quick-input registry in display mode, the mode that refuses functions with side
// effects.
std::string quick(std::string_view source, FakeContext& context) {
  return testing::run(source, context, quick_input_registry(), EvalMode::Display);
}

TEST(QuickFunctions, RenderDates) {
  FakeContext c;
  // LF is present but empty, so lunar(part='festival') is expected to give empty text and not the
  // error for an absent variable.
  c.quick = {{"Y", "2025"}, {"M", "3"}, {"D", "25"}, {"YC", "二〇二五"}, {"MC", "三"}, {"DC", "二十五"},
             {"LMD", "四月廿九"}, {"LM", "四月"}, {"LD", "廿九"}, {"LY", "乙巳"}, {"LZ", "蛇"}, {"LYN", "2025"}, {"LF", ""}};
  // pad=1 leaves "25" whole, and '+3' is read as 3. With a true cn the bad pad='x' is not read at
  // all. Messages repeat the value as typed, which is why pad=' ' ends in an extra blank.
  for (const Case& k : std::initializer_list<Case>{
           {"{year()}-{month()}-{day()}", "2025-3-25"},
           {"{year(pad=4)}|{month(pad=2)}|{day(pad=1)}|{month(pad='+3')}", "2025|03|25|003"},
           {"{year(cn='true', pad='x')}|{day(cn=' YES ')}|{month(cn='off', pad=2)}", "二〇二五|二十五|03"},
           {"{year(cn='x')}", "error: year: cn 需要 'true' 或 'false'，得到 x"},
           {"{day(cn='')}", "error: day: cn 需要 'true' 或 'false'，得到 "},
           {"{month(pad='-1')}", "error: month: pad 需要非负整数，得到 -1"},
           {"{month(pad=' ')}", "error: month: pad 需要非负整数，得到  "},
           {"{lunar()}|{lunar(part='month')}|{lunar(part=' day ')}|{lunar(part='zodiac')}", "四月廿九|四月|廿九|蛇"},
           {"{lunar(part='ganzhi')}|{lunar(part='year')}|[{lunar(part='festival')}]", "乙巳|2025|[]"},
           {"{lunar(part='full')}", "乙巳年四月廿九"},
           {"{lunar(part='GanZhi')}",
            "error: lunar: part 未知取值 GanZhi，可用: md/month/day/ganzhi/zodiac/year/festival/full"},
           {"{year(1)}", "error: function year called with 1 args (min=0, max=0)"},
           {"{year(width=1)}", "error: year: 未知具名参数 width（支持: pad / cn）"},
       }) {
    EXPECT_EQ(quick(k.source, c), k.want) << k.source;
  }
}

TEST(QuickFunctions, RenderNumbers) {
  FakeContext c;
  c.quick = {{"N", "1234567.891"}, {"CNL", "一百二十三"}, {"CNU", "壹佰贰拾叁"}, {"DIG", "一二三"},
             {"THOU", "1,234,567.891"}, {"AMT", "壹佰贰拾叁元整"}, {"EXPR", "1+2"}, {"RESULT", "3"}};
  // thou is fed from two variables: the default and group=3 reuse THOU, while group=4 and group=0
  // are computed from N. A group of 0 behaves like 1, and the fraction .891 stays ungrouped in
  // each case.
  for (const Case& k : std::initializer_list<Case>{
           {"{raw()}|{dig()}|{expr()}|{result()}", "1234567.891|一二三|1+2|3"},
           {"{cn()}|{cn(upper='1')}|{cn(upper='no')}", "一百二十三|壹佰贰拾叁|一百二十三"},
           {"{thou()}|{thou(sep=' ')}|{thou(sep='')}|{thou(group='3')}", "1,234,567.891|1 234 567.891|1234567.891|1,234,567.891"},
           {"{thou(group=4)}|{thou(group=0, sep='.')}", "123,4567.891|1.2.3.4.5.6.7.891"},
           {"{amt()}|{amt(zheng='false')}|{amt(unit='圆')}|{amt(zheng='false', unit='')}",
            "壹佰贰拾叁元整|壹佰贰拾叁元|壹佰贰拾叁圆整|壹佰贰拾叁"},
           {"{amt(zheng='maybe')}", "error: amt: zheng 需要 'true' 或 'false'，得到 maybe"},
           {"{thou(group='x')}", "error: thou: group 需要非负整数，得到 x"},
           {"{raw(1)}", "error: function raw called with 1 args (min=0, max=0)"},
       }) {
    EXPECT_EQ(quick(k.source, c), k.want) << k.source;
  }
}

TEST(QuickFunctions, AbsentVariablesAreEmptyButForLunar) {
  FakeContext number;  // no date variables
  // A bad zheng passes silently because amt returns early without an amount, and padding an absent
  // year yields only zeros.
  EXPECT_EQ(quick("[{year()}{cn()}{amt(zheng='bad')}{thou(group=2)}]|{year(pad=4)}", number), "[]|0000");
  EXPECT_EQ(quick("{lunar()}", number), "error: lunar: 取不到 $LMD：不在日期上下文，或日期超出 1900-2100");
  // The full form asks for LY before LMD, so LY is the variable named.
  EXPECT_EQ(quick("{lunar(part='full')}", number), "error: lunar: 取不到 $LY：不在日期上下文，或日期超出 1900-2100");
  // The width is a readable 64-bit count, so it passes parsing and is refused by the limit on
  // added zeros.
  EXPECT_EQ(quick("{year(pad=99999999999)}", number), "error: year: pad 过大: 99999999999");
  // The quick-input registry knows no action.
  EXPECT_EQ(quick("{clip.copy('x')}", number), "error: unknown function clip.copy");
  // Without an explicit registry, run uses the command registry, which does not know year.
  EXPECT_EQ(testing::run("{year()}", number), "error: unknown function year");
}

}  // namespace
}  // namespace kavelune::cmdbar
