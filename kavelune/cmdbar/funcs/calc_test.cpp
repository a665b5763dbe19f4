#include "kavelune/cmdbar/funcs/calc.h"

#include <gtest/gtest.h>

#include "kavelune/cmdbar/parser/parser.h"

namespace kavelune::cmdbar {
namespace {

std::string shown(const CmdResult<std::string>& r) { return r ? *r : "error: " + r.error().text(); }

TEST(Calc, FollowsPrecedenceAndNumberForms) {
  struct Case {
    std::string_view expr, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", ""}, {"   ", ""},
           {"1+2*3", "7"}, {"(1+2)*3", "9"}, {"8/2/2", "2"}, {"2-3-4", "-5"},
           {"-2*3", "-6"}, {"2*-3", "-6"}, {"--2", "2"}, {"+-+2", "-2"}, {"2--3", "5"}, {"-(2+3)", "-5"},
           {"1/3", "0.3333333333333333"}, {"0.1+0.2", "0.30000000000000004"}, {"2.50", "2.5"}, {".5+5.", "5.5"},
           {"10/4", "2.5"}, {"6/3", "2"}, {" 1 +\t2 ", "3"},
           {"7%3", "1"}, {"-7%3", "-1"}, {"7%-3", "1"}, {"5.5%2", "1.5"},
           {"10000000000000000+0", "10000000000000000"}, {"1e5", "1"}, {"1+2=", "3"},
           {"99999999999999999999", "100000000000000000000"},
       }) {
    EXPECT_EQ(shown(calc(c.expr)), c.want) << c.expr;
  }
}

TEST(Calc, ReportsTheFirstError) {
  struct Case {
    std::string_view expr, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"1/0", "error: calc: division by zero"}, {"1/(2-2)", "error: calc: division by zero"}, {"1/-0", "error: calc: division by zero"},
           {"1%0", "error: calc: modulo by zero"},
           {"1+", "error: calc: unexpected end of expression"}, {"(1+2", "error: calc: expected ')'"},
           {"2**3", "error: calc: unexpected token *"}, {"()", "error: calc: unexpected token )"},
           {"1 2", "error: calc: unexpected character 2"}, {"1)", "error: calc: unexpected character )"},
           {"2(3)", "error: calc: unexpected character ("}, {"1.2.3", "error: calc: unexpected end of expression"},
           {"x", "error: calc: unexpected end of expression"},
       }) {
    EXPECT_EQ(shown(calc(c.expr)), c.want) << c.expr;
  }
}

TEST(Calc, BoundsBracketNestingButNotSigns) {
  const size_t deep = kMaxNesting + 1;
  EXPECT_EQ(shown(calc(std::string(deep, '(') + "1" + std::string(deep, ')'))),
            "error: calc: brackets nested too deeply (more than 64)");
  EXPECT_EQ(shown(calc(std::string(kMaxNesting, '(') + "1" + std::string(kMaxNesting, ')'))), "1");
  // Signs are counted, not nested: a long run is fine.
  EXPECT_EQ(shown(calc(std::string(100001, '-') + "2")), "-2");
}

TEST(Num, ConvertsBetweenBases) {
  struct Case {
    std::string_view value, base, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"0xff", "10", "255"}, {"255", "16", "ff"}, {"0b1010", "8", "12"}, {" 42 ", "2", "101010"},
           {"+0o17", "10", "15"}, {"0X1F", "10", "31"}, {"-1", "16", "ffffffffffffffff"},
           {"-1", "2", std::string_view("1111111111111111111111111111111111111111111111111111111111111111")},
           {"-5", "10", "-5"}, {"0", "16", "0"}, {"--5", "10", "5"}, {"0x-ff", "10", "-255"},
           {"-9223372036854775808", "10", "error: num: invalid number -9223372036854775808"}, {"--9223372036854775808", "10", "-9223372036854775808"},
           {"ff", "16", "error: num: invalid number ff"}, {"0x", "10", "error: num: invalid number 0x"},
           {"", "10", "error: num: invalid number "}, {"9223372036854775808", "10", "error: num: invalid number 9223372036854775808"},
           {"42", "3", "error: num: unsupported base 3"}, {"zz", "3", "error: num: unsupported base 3"},
           {"1", "x", "error: num: expected integer, got x"}, {"12", "16.9", "c"},
       }) {
    EXPECT_EQ(shown(num(c.value, c.base)), c.want) << c.value << " " << c.base;
  }
}

}  // namespace
}  // namespace kavelune::cmdbar
