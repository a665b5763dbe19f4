#include "kavelune/quick/number_words.h"

#include <array>

namespace kavelune::quick {
namespace {

constexpr std::array<std::string_view, 10> kChineseDigits = {"〇", "一", "二", "三", "四",
                                                            "五", "六", "七", "八", "九"};
constexpr std::array<std::string_view, 10> kLowerDigits = {"零", "一", "二", "三", "四",
                                                          "五", "六", "七", "八", "九"};
constexpr std::array<std::string_view, 10> kUpperDigits = {"零", "壹", "贰", "叁", "肆",
                                                          "伍", "陆", "柒", "捌", "玖"};
constexpr std::array<std::string_view, 4> kLowerPlaces = {"", "十", "百", "千"};
constexpr std::array<std::string_view, 4> kUpperPlaces = {"", "拾", "佰", "仟"};
constexpr std::array<std::string_view, 4> kGroupUnits = {"", "万", "亿", "万亿"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Parts {
  std::string_view integer;
  std::string_view fraction;
  bool has_point = false;
};

Parts split_number(std::string_view number) {
  const size_t dot = number.find('.');
  if (dot == std::string_view::npos) return {number, {}, false};
  return {number.substr(0, dot), number.substr(dot + 1), true};
}

Result<void> check_number(std::string_view number) {
  if (number.empty()) return fail("数字为空");
  if (number.front() == '-') return fail("不支持负数: {}", number);
  int points = 0;
  for (char c : number) {
    if (c == '.') {
      ++points;
    } else if (!is_digit(c)) {
      return fail("不是数字: {}", number);
    }
  }
  if (points > 1) return fail("不是数字: {}", number);
  return {};
}

}  // namespace

Result<std::string> integer_in_words(std::string_view digits, NumberCase letter_case) {
  const auto& digit = letter_case == NumberCase::upper ? kUpperDigits : kLowerDigits;
  const auto& place = letter_case == NumberCase::upper ? kUpperPlaces : kLowerPlaces;
  for (char c : digits) {
    if (!is_digit(c)) return fail("不是数字: {}", digits);
  }
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.empty()) return std::string(digit[0]);
  if (digits.size() > kMaxWordDigits) return fail("数字超出万亿位（整数部分最多 {} 位）: {}", kMaxWordDigits, digits);

  std::string out;
  const size_t groups = (digits.size() + 3) / 4;
  size_t first_len = digits.size() - (groups - 1) * 4;
  size_t at = 0;
  for (size_t g = groups; g >= 1; --g) {
    const size_t len = g == groups ? first_len : 4;
    const std::string_view group = digits.substr(at, len);
    at += len;
    std::string words;
    bool pending_zero = false;
    for (size_t i = 0; i < group.size(); ++i) {
      const int d = group[i] - '0';
      if (d == 0) {
        pending_zero = true;
        continue;
      }
      if (pending_zero && !words.empty()) words += digit[0];
      pending_zero = false;
      words += digit[d];
      words += place[group.size() - 1 - i];
    }
    if (words.empty()) continue;
    if (!out.empty() && group.front() == '0') out += digit[0];
    out += words;
    out += kGroupUnits[g - 1];
  }
  return out;
}

Result<std::string> number_in_words(std::string_view number, NumberCase letter_case) {
  if (auto ok = check_number(number); !ok) return fail(ok.error());
  const Parts parts = split_number(number);
  auto out = integer_in_words(parts.integer, letter_case);
  if (!out) return out;
  if (!parts.fraction.empty()) {
    const auto& digit = letter_case == NumberCase::upper ? kUpperDigits : kLowerDigits;
    *out += "点";
    for (char c : parts.fraction) *out += digit[c - '0'];
  }
  return out;
}

Result<std::string> amount_in_words(std::string_view number) {
  if (auto ok = check_number(number); !ok) return fail(ok.error());
  const Parts parts = split_number(number);
  if (parts.fraction.size() > 2) return fail("金额最多到分（小数两位）: {}", number);
  auto words = integer_in_words(parts.integer, NumberCase::upper);
  if (!words) return words;
  std::string out = std::move(*words) + "元";
  const int jiao = parts.fraction.empty() ? 0 : parts.fraction[0] - '0';
  const int fen = parts.fraction.size() < 2 ? 0 : parts.fraction[1] - '0';
  if (jiao == 0 && fen == 0) return out + "整";
  if (jiao == 0) return out + "零" + std::string(kUpperDigits[fen]) + "分";
  out += kUpperDigits[jiao];
  out += "角";
  if (fen == 0) return out + "整";
  return out + std::string(kUpperDigits[fen]) + "分";
}

std::string group_thousands(std::string_view number) {
  const Parts parts = split_number(number);
  std::string out;
  const std::string_view integer = parts.integer;
  if (integer.size() <= 3) {
    out = integer;
  } else {
    size_t head = integer.size() % 3;
    if (head != 0) out = integer.substr(0, head);
    for (size_t i = head; i < integer.size(); i += 3) {
      if (!out.empty()) out += ',';
      out += integer.substr(i, 3);
    }
  }
  if (!parts.fraction.empty()) {
    out += '.';
    out += parts.fraction;
  }
  return out;
}

std::string digits_to_chinese(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (is_digit(c)) {
      out += kChineseDigits[c - '0'];
    } else if (c == '.') {
      out += "点";
    }
  }
  if (out.empty()) out = kChineseDigits[0];
  return out;
}

std::string small_number_to_chinese(uint64_t n) {
  if (n < 10) return std::string(kChineseDigits[n]);
  if (n == 10) return "十";
  if (n < 20) return "十" + std::string(kChineseDigits[n - 10]);
  if (n < 100) {
    std::string out = std::string(kChineseDigits[n / 10]) + "十";
    if (n % 10 != 0) out += kChineseDigits[n % 10];
    return out;
  }
  return digits_to_chinese(std::to_string(n));
}

}  // namespace kavelune::quick
