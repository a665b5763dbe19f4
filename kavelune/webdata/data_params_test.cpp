#include "kavelune/webdata/data_params.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kavelune::webdata {
namespace {

// Texts of ASCII and ideographs take a short way to lower case; the others, whose characters
// may lower-case into ASCII or out of it, must match as the full mapping has them.
TEST(ListingQuery, GroupsByCodePrefixThenLowerCasedContent) {
  struct Case {
    std::string_view query, code, text;
    std::optional<int> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"", "zz", "任何", 0},
           {"ab", "abc", "词", 0},
           {"a b", "abc", "词", 0},
           {"ab", "xab", "词", 1},
           {"AB", "xab", "词", 1},
           {"ab", "xyz", "词", std::nullopt},
           {"Word", "x", "中Word词", 1},
           {"word", "x", "中WORD词", 1},
           {"词", "x", "中文词组", 1},
           {"k", "x", "\u212A", 1},           // KELVIN SIGN lower-cases to "k"
           {"ａ", "x", "词Ａ", 1},             // full-width letters have case
           {"é", "x", "CAFÉ", 1},
           {"ab", "x", "\xFF\xFE", std::nullopt},  // broken UTF-8 is repaired, not matched raw
       }) {
    ListingQuery q(c.query);
    EXPECT_EQ(q.group(c.code, c.text), c.want) << c.query << " / " << c.code << " / " << c.text;
  }
}

}  // namespace
}  // namespace kavelune::webdata
