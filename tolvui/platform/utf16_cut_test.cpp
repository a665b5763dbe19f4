/*
 * Checks the unit limit against plain, surrogate-pair, ill-formed and empty text.
 */
#include "tolvui/platform/utf16_cut.h"

#include <gtest/gtest.h>

namespace tolvui::platform {
namespace {

TEST(Utf16Cut, NeverSplitsASurrogatePair) {
  struct Case {
    std::string_view text;
    size_t max;
    std::u16string want;
  };
  // The literal after \xFF is split because b is a hex digit and would otherwise be read as part
  // of the escape.
  for (const auto& c : std::initializer_list<Case>{
           {"abc", 127, u"abc"},
           {"abcdef", 3, u"abc"},
           {"ab\xF0\x9F\x98\x80", 3, u"ab"},  // U+1F600 needs two units: left out whole
           {"ab\xF0\x9F\x98\x80", 4, u"ab\U0001F600"},
           {"中文", 1, u"中"},
           {"a\xFF" "b", 2, u"a\uFFFD"},
           {"", 0, u""},
           {"a", 0, u""},
       }) {
    EXPECT_EQ(utf16_cut(c.text, c.max), c.want) << c.text << " / " << c.max;
  }
}

}  // namespace
}  // namespace tolvui::platform
