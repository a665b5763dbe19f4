// The configuration as an exported TOML document.
#include "kavelune/config/config_document.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include "kavelune/base/toml.h"

#include "kavelune/config/config_read.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

std::string document(const Config& config) {
  auto text = serialize_config_document(config);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

// The lines from the one starting with `from` up to (not including) the next header.
std::string section_of(const std::string& doc, std::string_view from) {
  const std::size_t start = doc.find(std::string(from));
  if (start == std::string::npos) return "(missing " + std::string(from) + ")";
  const std::size_t end = doc.find("\n[", start + 1);
  return doc.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

TEST(SerializeConfigDocument, DefaultsGiveTheExpectedText) {
  EXPECT_EQ(document(Config{}), testing::testdata("default_config.toml"));
}

TEST(SerializeConfigDocument, ReadsBackAsTheSameConfiguration) {
  const Config changed = testing::changed_config();
  auto read = deserialize_config(testing::parse_toml(document(changed)));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, changed);
}

TEST(SerializeConfigDocument, LayoutOfValuesAndTables) {
  Config c;
  c.schema.available = {"wubi86"};
  c.schema.mix_modes.clear();
  c.ui.langbar.badge_alpha = 0.85f;
  c.schema.codetable.frequency.half_life = 0.85;
  c.ui.candidate.font_size = 14.0f;
  c.keys.key_actions = {{"z", "a"}, {"a.b", "b"}, {"", "c"}, {"中", "d"}};
  c.input.punct.custom_mappings = {{"\"1", {"“"}}, {"<", {"《", "〈"}}};
  c.ui.comment_dicts = {CommentDictSpec{"py", "", "p", true, {}}};
  const std::string doc = document(c);

  EXPECT_EQ(section_of(doc, "[schema]\n"),
            "[schema]\nactive = \"\"\navailable = [\"wubi86\"]\nprimary_codetable = \"\"\n"
            "primary_pinyin = \"\"\nmix_modes = []\n\n");
  EXPECT_NE(doc.find("badge_alpha = 0.8500000238418579\n"), std::string::npos);
  EXPECT_NE(doc.find("half_life = 0.85\n"), std::string::npos);
  EXPECT_NE(doc.find("font_size = 14.0\n"), std::string::npos);
  EXPECT_EQ(section_of(doc, "[keys.key_actions]"),
            "[keys.key_actions]\n\"\" = \"c\"\n\"a.b\" = \"b\"\nz = \"a\"\n\"中\" = \"d\"\n\n");
  EXPECT_EQ(section_of(doc, "[input.punct.custom_mappings]"),
            "[input.punct.custom_mappings]\n\"\\\"1\" = [\"“\"]\n\"<\" = [\n    \"《\",\n    \"〈\",\n]\n\n");
  // With a comment dictionary [ui] holds no plain value and shows no header.
  EXPECT_EQ(doc.find("[ui]\n"), std::string::npos);
  EXPECT_NE(doc.find("select_char_key = \"ignore\"\n\n[ui.candidate]\n"), std::string::npos);
  EXPECT_EQ(section_of(doc, "[[ui.comment_dicts]]"),
            "[[ui.comment_dicts]]\nid = \"py\"\nlabel = \"\"\npath = \"p\"\nenabled = true\nschemas = []\n\n");
  EXPECT_EQ(doc.back(), '\n');
  EXPECT_EQ(doc.find("[mobile]"), std::string::npos);
}

TEST(SerializeConfigDocument, KeptValuesChooseTheirForm) {
  struct Case {
    std::string_view special_modes;
    std::string_view expected;  // the document's text from the first mention of special_modes
  };
  for (const auto& c : std::initializer_list<Case>{
           {"[[schema.special_modes]]\nz = 1\na = { b = [1, 2] }\n"
            "[[schema.special_modes]]\nwhen = 1979-05-27T07:32:00Z\n[[schema.special_modes.x]]\n",
            "[[schema.special_modes]]\nz = 1\n\n[schema.special_modes.a]\nb = [\n    1,\n    2,\n]\n\n"
            "[[schema.special_modes]]\nwhen = 1979-05-27T07:32:00Z\n\n[[schema.special_modes.x]]\n\n"},
           {"[schema]\nspecial_modes = [1, { a = \"x\", b = [] }, 2.0]\n",
            "special_modes = [\n    1,\n    { a = \"x\", b = [] },\n    2.0,\n]\n"},
       }) {
    auto read = deserialize_config(testing::parse_toml(c.special_modes));
    ASSERT_TRUE(read) << read.error().to_string();
    read->schema.mix_modes.clear();
    const std::string doc = document(*read);
    const std::size_t at = doc.find(c.expected.substr(0, 20));
    ASSERT_NE(at, std::string::npos) << doc;
    EXPECT_EQ(doc.substr(at, c.expected.size()), c.expected);
    // And back again.
    auto again = deserialize_config(testing::parse_toml(doc));
    ASSERT_TRUE(again) << again.error().to_string();
    EXPECT_EQ(again->schema.special_modes, read->schema.special_modes);
  }
}

TEST(SerializeConfigDocument, UnsignedValuesPast63BitsFailWithoutText) {
  Config c;
  c.input.association.max_count = 9223372036854775808u;
  auto text = serialize_config_document(c);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "out-of-range value for u64 type");
}

}  // namespace
}  // namespace kavelune::config
