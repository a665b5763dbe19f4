#include "kavelune/config/code_charset.h"

#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/log.h"
#include "kavelune/base/log_capture.h"

namespace kavelune::config {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Kind = CodeCharsetError::Kind;

// Collects the warnings written while it lives.
struct WarnCapture : kavelune::testing::LogCapture {
  WarnCapture() : LogCapture("warn") {}
};

std::string chars(std::string_view first_last_pairs) {
  std::string out;
  for (size_t i = 0; i + 1 < first_last_pairs.size(); i += 2) {
    for (char c = first_last_pairs[i]; c <= first_last_pairs[i + 1]; ++c) out += c;
  }
  return out;
}

TEST(ReadCodeChars, RangeSyntaxAndErrors) {
  struct Case {
    std::string_view text;
    std::string members;  // empty: an error
    CodeCharsetError error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"a-z;'", chars("az") + chars("''") + ";", {}},
           {"A-Y", chars("ay"), {}},
           {"a-z0-9", chars("09") + chars("az"), {}},
           {"0-z", chars("0z"), {}},  // the range covers everything between, capitals included
           {"-", "-", {}},
           {"a-", "-a", {}},
           {"--/", "-./", {}},
           {"a-z ;", "", {Kind::SpaceOrControl, ' '}},
           {" a-z", "", {Kind::SpaceOrControl, ' '}},
           {"a-\t", "", {Kind::SpaceOrControl, '\t'}},
           {"z-a", "", {Kind::ReversedRange, 'z', 'a'}},
           {"Z-A", "", {Kind::ReversedRange, 'z', 'a'}},
           {"a--", "", {Kind::ReversedRange, 'a', '-'}},
           {"a-zé", "", {Kind::NonAscii}},
           {"", "", {Kind::Empty}},
       }) {
    const auto got = read_code_chars(c.text);
    if (c.members.empty()) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text << ": " << got.error().text();
    std::string members;
    for (size_t i = 0; i < got->size(); ++i) {
      if ((*got)[i]) members += static_cast<char>(i);
    }
    std::string want = c.members;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(members, want) << c.text;
  }
  EXPECT_EQ((CodeCharsetError{Kind::SpaceOrControl, ' '}).text(), "含空格或控制字符 ' '");
  EXPECT_EQ((CodeCharsetError{Kind::SpaceOrControl, '\x01'}).text(), "含空格或控制字符 '\\u{1}'");
  EXPECT_EQ((CodeCharsetError{Kind::ReversedRange, 'z', 'a'}).text(), "范围端点逆序：z-a");
  EXPECT_EQ((CodeCharsetError{Kind::NonAscii}).text(), "含非 ASCII 字符");
  EXPECT_EQ((CodeCharsetError{Kind::Empty}).text(), "解析结果为空集");
}

TEST(CodeCharset, ResolvesBothSetsAndWarns) {
  struct Case {
    std::optional<std::string_view> input, leading;
    std::string want_input, want_leading;
    std::vector<std::string_view> warnings;  // one substring per expected warning
  };
  const std::optional<std::string_view> unset;
  const std::string az = chars("az");
  for (const Case& c : std::vector<Case>{
           {unset, unset, az, az, {}},
           {"  ", "0-9", az, az, {}},  // blank input: leading is not even read
           {"a-z;'", unset, "';" + az, "';" + az, {}},
           {"A-Y", unset, chars("ay"), chars("ay"), {}},
           {"a-z ;", unset, az, az, {"input_chars 解析失败（wubi86）：含空格或控制字符 ' '；按未配置处理。原值=\"a-z ;\""}},
           {"z-a", unset, az, az, {"input_chars 解析失败（wubi86）：范围端点逆序：z-a；按未配置处理。原值=\"z-a\""}},
           {"a-z0-9", "a-z", chars("09") + az, az, {}},
           {"a-z", "a-e1", az, chars("ae"), {"leading_chars 含 input_chars 之外的字符（wubi86）：['1']；已忽略这些字符"}},
           {"a-e", "x-z", chars("ae"), chars("ae"),
            {"leading_chars 含 input_chars 之外的字符（wubi86）：['x', 'y', 'z']；已忽略这些字符",
             "leading_chars 与 input_chars 无交集（wubi86）；首码集回落为全集"}},
           {"a-e", "a-e ", chars("ae"), chars("ae"), {"leading_chars 解析失败（wubi86）"}},
           {"z-a", "a-e", az, az, {"input_chars 解析失败"}},  // and nothing about leading_chars
       }) {
    WarnCapture log;
    const CodeCharset got = CodeCharset::resolve(c.input, c.leading, "wubi86");
    const std::string shown = std::string(c.input.value_or("(unset)")) + " / " + std::string(c.leading.value_or("(unset)"));
    const std::vector<char> input = got.input_char_list(), leading = got.leading_char_list();
    EXPECT_EQ(std::string(input.begin(), input.end()), c.want_input) << shown;
    EXPECT_EQ(std::string(leading.begin(), leading.end()), c.want_leading) << shown;
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), c.warnings.size()) << shown;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_THAT(lines[i], HasSubstr(c.warnings[i])) << shown;
      EXPECT_THAT(lines[i], HasSubstr(" WARN ")) << shown;
      EXPECT_THAT(lines[i], HasSubstr("kavelune::config::code_charset: ")) << shown;
    }
  }
  EXPECT_EQ(CodeCharset{}, CodeCharset::resolve(std::nullopt, std::nullopt, ""));
}

}  // namespace
}  // namespace kavelune::config
