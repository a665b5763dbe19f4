#include "kavelune/quick/number_words.h"

#include <gtest/gtest.h>

namespace kavelune::quick {
namespace {

TEST(NumberWords, WritesUnitsAndZerosInsideGroups) {
  struct Case {
    std::string_view number, lower, upper;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"0", "零", "零"},
           {"0000", "零", "零"},
           {"10", "一十", "壹拾"},
           {"12", "一十二", "壹拾贰"},
           {"0012", "一十二", "壹拾贰"},
           {"101", "一百零一", "壹佰零壹"},
           {"1010", "一千零一十", "壹仟零壹拾"},
           {"10001", "一万零一", "壹万零壹"},
           {"100010", "一十万零一十", "壹拾万零壹拾"},
           {"100000000", "一亿", "壹亿"},
           {"100000001", "一亿零一", "壹亿零壹"},
           {"1000010000", "一十亿零一万", "壹拾亿零壹万"},
           {"9999999999999999", "九千九百九十九万亿九千九百九十九亿九千九百九十九万九千九百九十九",
            "玖仟玖佰玖拾玖万亿玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖"},
           {"1234.5", "一千二百三十四点五", "壹仟贰佰叁拾肆点伍"},
           {"3.05", "三点零五", "叁点零伍"},
           {".5", "零点五", "零点伍"},
       }) {
    EXPECT_EQ(number_in_words(c.number, NumberCase::lower), c.lower) << c.number;
    EXPECT_EQ(number_in_words(c.number, NumberCase::upper), c.upper) << c.number;
  }
}

// The examples of the People's Bank of China's rules for writing amounts on bills and vouchers
// (中文大写金额数字, 支付结算办法), in the forms those rules allow without optional 零.
TEST(AmountInWords, FollowsThePublishedExamples) {
  struct Case {
    std::string_view number, words;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"1409.50", "壹仟肆佰零玖元伍角整"},
           {"6007.14", "陆仟零柒元壹角肆分"},
           {"1680.32", "壹仟陆佰捌拾元叁角贰分"},
           {"107000.53", "壹拾万柒仟元伍角叁分"},
           {"325.04", "叁佰贰拾伍元零肆分"},
           {"1234.5", "壹仟贰佰叁拾肆元伍角整"},
           {"12.05", "壹拾贰元零伍分"},
           {"12.55", "壹拾贰元伍角伍分"},
           {"12", "壹拾贰元整"},
           {"12.00", "壹拾贰元整"},
           {"0.5", "零元伍角整"},
           {"0", "零元整"},
           {"100000000", "壹亿元整"},
       }) {
    EXPECT_EQ(amount_in_words(c.number), c.words) << c.number;
  }
}

TEST(AmountInWords, RefusesWhatItCannotWriteWithoutLosingDigits) {
  for (std::string_view number : {"1.005", "12345678901234567", "-5", "-0.5", "1.2.3", "12a", ""}) {
    EXPECT_FALSE(amount_in_words(number).has_value()) << number;
  }
  EXPECT_FALSE(number_in_words("12345678901234567", NumberCase::lower).has_value());
  EXPECT_EQ(number_in_words("00000000000000000012", NumberCase::lower), "一十二");  // zeros are not digits lost
  EXPECT_TRUE(amount_in_words("9999999999999999.99").has_value());
}

TEST(NumberWords, GroupsThousandsAndReadsDigits) {
  EXPECT_EQ(group_thousands("1234567.89"), "1,234,567.89");
  EXPECT_EQ(group_thousands("123456"), "123,456");
  EXPECT_EQ(group_thousands("123"), "123");
  EXPECT_EQ(group_thousands("12.3456"), "12.3456");
  EXPECT_EQ(group_thousands("0012"), "0,012");
  EXPECT_EQ(digits_to_chinese("2024"), "二〇二四");
  EXPECT_EQ(digits_to_chinese("0000"), "〇〇〇〇");
  EXPECT_EQ(digits_to_chinese("1234.5"), "一二三四点五");
  EXPECT_EQ(digits_to_chinese("-"), "〇");
  struct Case {
    uint64_t n;
    std::string_view text;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, "〇"}, {7, "七"}, {10, "十"}, {12, "十二"}, {20, "二十"}, {31, "三十一"}, {100, "一〇〇"}}) {
    EXPECT_EQ(small_number_to_chinese(c.n), c.text) << c.n;
  }
}

}  // namespace
}  // namespace kavelune::quick
