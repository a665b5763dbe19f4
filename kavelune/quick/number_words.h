// kavelune/quick/number_words.h: numbers written out in Chinese, from their decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::quick {

enum class NumberCase : uint8_t { lower, upper };  // 一十二 / 壹拾贰

// Integer parts past sixteen digits (the largest unit is 万亿) are refused rather than written
// without their unit, and so are texts that are not decimal digits with at most one ".".
inline constexpr size_t kMaxWordDigits = 16;

// "1234.5" -> 一千二百三十四点五 (lower) or 壹仟贰佰叁拾肆点伍 (upper); leading zeros of the
// integer part are dropped, the fraction is read digit by digit.
Result<std::string> number_in_words(std::string_view number, NumberCase letter_case);
// The integer digits alone; "" and all zeros give 零.
Result<std::string> integer_in_words(std::string_view digits, NumberCase letter_case);

// "1234.5" -> 壹仟贰佰叁拾肆元伍角整. A fraction of more than two digits (fen is the smallest
// unit), a sign or an integer part past sixteen digits is refused: an amount never loses digits.
Result<std::string> amount_in_words(std::string_view number);

// "1234567.89" -> "1,234,567.89"; the integer part as typed, leading zeros included.
std::string group_thousands(std::string_view number);

// Each digit as a Chinese digit (〇 for 0), "." as 点, anything else dropped; 〇 when nothing is
// left.
std::string digits_to_chinese(std::string_view text);

// Months and days: 十二, 二十, 三十一; 100 and above digit by digit.
std::string small_number_to_chinese(uint64_t n);

}  // namespace kavelune::quick
