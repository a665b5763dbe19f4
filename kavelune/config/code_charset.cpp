#include "kavelune/config/code_charset.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kavelune/base/debug_quote.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"

namespace kavelune::config {
namespace {

constexpr std::string_view kLogTarget = "kavelune::config::code_charset";

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<char> members(const CharTable& table) {
  std::vector<char> out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i]) out.push_back(static_cast<char>(i));
  }
  return out;
}

bool is_empty(const CharTable& table) {
  for (bool member : table) {
    if (member) return false;
  }
  return true;
}

}  // namespace

std::string CodeCharsetError::text() const {
  switch (kind) {
    case Kind::NonAscii: return "含非 ASCII 字符";
    case Kind::SpaceOrControl: return fmt::format("含空格或控制字符 {}", debug_quoted_char(first));
    case Kind::ReversedRange: return fmt::format("范围端点逆序：{}-{}", first, second);
    case Kind::Empty: break;
  }
  return "解析结果为空集";
}

std::expected<CharTable, CodeCharsetError> read_code_chars(std::string_view text) {
  using Kind = CodeCharsetError::Kind;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::unexpected(CodeCharsetError{Kind::NonAscii});
  }
  const auto check = [](char c) -> std::expected<char, CodeCharsetError> {
    const char folded = fold(c);
    if (folded < '!' || folded > '~') return std::unexpected(CodeCharsetError{Kind::SpaceOrControl, folded});
    return folded;
  };
  CharTable table{};
  size_t i = 0;
  while (i < text.size()) {
    if (i + 2 < text.size() && text[i + 1] == '-') {
      const auto start = check(text[i]);
      if (!start) return std::unexpected(start.error());
      const auto end = check(text[i + 2]);
      if (!end) return std::unexpected(end.error());
      if (*end < *start) return std::unexpected(CodeCharsetError{Kind::ReversedRange, *start, *end});
      for (int c = *start; c <= *end; ++c) table[static_cast<size_t>(c)] = true;
      i += 3;
    } else {
      const auto single = check(text[i]);
      if (!single) return std::unexpected(single.error());
      table[static_cast<size_t>(*single)] = true;
      i += 1;
    }
  }
  if (is_empty(table)) return std::unexpected(CodeCharsetError{Kind::Empty});
  return table;
}

std::optional<CharTable> parse_code_chars(std::optional<std::string_view> text, std::string_view context,
                                          std::string_view option) {
  if (!text) return std::nullopt;
  if (trim(*text).empty()) return std::nullopt;
  std::expected<CharTable, CodeCharsetError> table = read_code_chars(*text);
  if (!table) {
    log::warn(kLogTarget, "{} 解析失败（{}）：{}；按未配置处理。原值={}", option, context, table.error().text(),
              debug_quoted(*text));
    return std::nullopt;
  }
  return *table;
}

CodeCharset CodeCharset::resolve(std::optional<std::string_view> input_chars,
                                 std::optional<std::string_view> leading_chars, std::string_view context) {
  CodeCharset charset;
  const std::optional<CharTable> input = parse_code_chars(input_chars, context, "input_chars");
  if (!input) return charset;
  charset.input = *input;
  const std::optional<CharTable> leading = parse_code_chars(leading_chars, context, "leading_chars");
  if (!leading) {
    charset.leading = charset.input;
    return charset;
  }
  std::vector<std::string> outside;
  for (size_t c = 0; c < leading->size(); ++c) {
    if ((*leading)[c] && !charset.input[c]) outside.push_back(debug_quoted_char(static_cast<char>(c)));
    charset.leading[c] = (*leading)[c] && charset.input[c];
  }
  if (!outside.empty()) {
    log::warn(kLogTarget, "leading_chars 含 input_chars 之外的字符（{}）：[{}]；已忽略这些字符", context,
              fmt::join(outside, ", "));
  }
  if (is_empty(charset.leading)) {
    log::warn(kLogTarget, "leading_chars 与 input_chars 无交集（{}）；首码集回落为全集", context);
    charset.leading = charset.input;
  }
  return charset;
}

std::vector<char> CodeCharset::input_char_list() const { return members(input); }
std::vector<char> CodeCharset::leading_char_list() const { return members(leading); }

}  // namespace kavelune::config
