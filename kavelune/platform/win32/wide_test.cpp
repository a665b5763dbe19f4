#include "kavelune/platform/win32/wide.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

namespace kavelune::platform::win32 {
namespace {

using ::testing::HasSubstr;

TEST(Wide, RoundTripsEveryEncodingLength) {
  struct Case {
    std::string_view utf8;
    std::wstring utf16;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", {}},
           {"a\x7f", {L'a', 0x7F}},
           {"\xc2\x80\xdf\xbf", {0x80, 0x7FF}},
           {"中文路径", {0x4E2D, 0x6587, 0x8DEF, 0x5F84}},
           {"\xee\x80\x80\xef\xbf\xbf", {0xE000, 0xFFFF}},
           {"𠀀", {0xD840, 0xDC00}},
           {"\xf4\x8f\xbf\xbf", {0xDBFF, 0xDFFF}},
           {std::string_view("a\0b", 3), {L'a', 0, L'b'}},
       }) {
    EXPECT_EQ(to_wide(c.utf8).value(), c.utf16) << c.utf8;
    EXPECT_EQ(from_wide(c.utf16).value(), c.utf8) << c.utf8;
  }
}

TEST(Wide, RefusesIllFormedUtf8NamingTheByte) {
  struct Case {
    std::string_view utf8;
    std::string_view where;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"\xff", "byte 0"},
           {"ab\x80", "byte 2"},              // stray continuation
           {"a\xc0\x80", "byte 1"},           // overlong NUL
           {"\xe0\x80\xaf", "byte 0"},        // overlong '/'
           {"\xf0\x80\x80\xaf", "byte 0"},    // overlong '/'
           {"\xed\xa0\x80", "byte 0"},        // an encoded surrogate
           {"\xf4\x90\x80\x80", "byte 0"},    // past U+10FFFF
           {"\xf8\x88\x80\x80\x80", "byte 0"},
           {"中\xe4\xb8", "byte 3"},          // cut short
           {"\xe4\x41\x41", "byte 0"},        // bad continuation
       }) {
    const auto got = to_wide(c.utf8);
    ASSERT_FALSE(got) << c.utf8;
    EXPECT_THAT(got.error().message, HasSubstr(c.where)) << c.utf8;
  }
}

TEST(Wide, RefusesUnpairedSurrogates) {
  const wchar_t high = 0xD800, low = 0xDC00;
  struct Case {
    std::wstring utf16;
    std::string_view where;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{high}, "position 0"},
           {{L'a', high, L'b'}, "position 1"},
           {{L'a', low}, "position 1"},
           {{low, high}, "position 0"},
           {{high, high, low}, "position 0"},
       }) {
    const auto got = from_wide(c.utf16);
    ASSERT_FALSE(got) << c.where;
    EXPECT_THAT(got.error().message, HasSubstr(c.where));
  }
}

TEST(Wide, CommandLinesQuoteEachArgumentAndRefuseBadText) {
  auto line = command_line(L"C:\\Program Files\\p.exe", {"plain", "", "two words", "say \"hi\"", "end\\"});
  ASSERT_TRUE(line) << line.error().message;
  EXPECT_EQ(*line, L"\"C:\\Program Files\\p.exe\" plain \"\" \"two words\" \"say \\\"hi\\\"\" end\\");
  EXPECT_FALSE(command_line(L"p.exe", {"ok", std::string("\xff")}));

  auto shell = shell_command_line(L"C:\\Windows\\system32\\cmd.exe", "echo \"a b\" & exit 3");
  ASSERT_TRUE(shell) << shell.error().message;
  EXPECT_EQ(*shell, L"C:\\Windows\\system32\\cmd.exe /S /C \"echo \"a b\" & exit 3\"");
  EXPECT_FALSE(shell_command_line(L"cmd.exe", std::string("\xc3")));
}

}  // namespace
}  // namespace kavelune::platform::win32
