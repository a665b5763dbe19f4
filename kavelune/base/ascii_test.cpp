#include "kavelune/base/ascii.h"

#include <gtest/gtest.h>

namespace kavelune {
namespace {

using namespace std::string_view_literals;

TEST(Ascii, LowersOnlyAsciiLetters) {
  struct Case {
    std::string_view text, lower;
  };
  for (const Case& c : {
           Case{"", ""},
           Case{"WeChat.EXE", "wechat.exe"},
           Case{"@AZ[`az{", "@az[`az{"},  // the neighbours of both letter ranges stay
           Case{"Software\\Kavelune\\Input", "software\\kavelune\\input"},
           // Non-ASCII letters and stray bytes pass unchanged, as does a NUL.
           Case{"\u00c9\u0391\u6c49X\xff\xc3"sv, "\u00c9\u0391\u6c49x\xff\xc3"sv},
           Case{"A\0B"sv, "a\0b"sv},
       }) {
    EXPECT_EQ(ascii_lower(c.text), c.lower) << c.text;
  }
}

TEST(Ascii, TrimsOnlyAsciiWhiteSpace) {
  struct Case {
    std::string_view text, trimmed;
  };
  for (const Case& c : {
           Case{"", ""},
           Case{" \t\n\v\f\r", ""},
           Case{"\t a b \r\n", "a b"},
           Case{"x", "x"},
           // Unicode spaces, NUL and other controls are not ASCII white space.
           Case{"\u3000a\u00a0", "\u3000a\u00a0"},
           Case{"\0 a \x1f"sv, "\0 a \x1f"sv},
       }) {
    EXPECT_EQ(trim_ascii(c.text), c.trimmed) << c.text;
  }
}

}  // namespace
}  // namespace kavelune
