#include "kavelune/config/toml_text.h"

#include <gtest/gtest.h>

#include "kavelune/base/toml.h"

namespace kavelune::config {
namespace {

using namespace std::string_view_literals;

TEST(TomlBasicString, EscapesAsTomlReadsItBackWithTabsEscapedOrRaw) {
  struct Case {
    std::string_view text, escaped_tab, raw_tab;
  };
  for (const Case& c : {
           Case{"", "\"\"", "\"\""},
           Case{"it's \u6c49", "\"it's \u6c49\"", "\"it's \u6c49\""},
           Case{"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
           Case{"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"", "\"\\b\t\\n\\f\\r\""},
           Case{"\0\x01\x1f\x7f"sv, "\"\\u0000\\u0001\\u001F\\u007F\"", "\"\\u0000\\u0001\\u001F\\u007F\""},
       }) {
    EXPECT_EQ(toml_basic_string(c.text), c.escaped_tab) << c.escaped_tab;
    EXPECT_EQ(toml_basic_string(c.text, TomlTab::raw), c.raw_tab) << c.escaped_tab;
    for (const std::string_view written : {c.escaped_tab, c.raw_tab}) {
      const toml::table doc = toml::parse("v = " + std::string(written));
      EXPECT_EQ(doc["v"].value_or(std::string("?")), c.text) << written;
    }
  }
}

}  // namespace
}  // namespace kavelune::config
