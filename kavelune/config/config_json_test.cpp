// The configuration as JSON, the shared JSON writers and the lookup of one dotted key.
#include "kavelune/config/config_json.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelune/config/config_read.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

using nlohmann::json;

// On failure the test is marked as failed and a null json comes back, so the caller goes on
// without dereferencing an error.
json as_json(const Config& config) {
  auto out = serialize_config_json_rpc(config);
  EXPECT_TRUE(out) << (out ? "" : out.error().message);
  return out ? *out : json();
}

// Compares the whole text, so a changed default, a renamed key or another key order shows up here.
// The newline is added because dump ends without one.
TEST(SerializeConfigJson, DefaultsGiveTheExpectedText) {
  EXPECT_EQ(as_json(Config{}).dump(2) + "\n", testing::testdata("default_config.json"));
}

TEST(SerializeConfigJson, ValueForms) {
  Config c;
  c.ui.candidate.custom_x = -5;
  // 0.6f has no exact binary form and shows its widened digits below, whereas 1.5f is exact and
  // stays short.
  c.ui.langbar.badge_alpha = 0.6f;
  c.ui.langbar.punct_badge_scale = 1.5f;
  // A float and a double, since the two types reach the null rule from different field types.
  c.ui.candidate.font_size = std::numeric_limits<float>::quiet_NaN();
  c.schema.codetable.frequency.half_life = std::numeric_limits<double>::infinity();
  // The largest 64-bit value tells the number kinds apart: stored as signed it would print -1, and
  // as a double it would print with an exponent.
  c.schema.codetable.auto_commit_min_len = std::numeric_limits<uint64_t>::max();
  c.schema.codetable.auto_phrase.idle_timeout_ms = 4294967295u;
  // A template set to an empty text must still be written, while its vertical sibling, left unset
  // on the same mode, must have no key.
  c.schema.mix_modes[0].comment_template_horizontal = "";
  c.ui.candidate.comment_template_vertical = "";
  // Given as z before a, so that the text searched for below proves the sorting.
  c.keys.schema_hotkeys = {{"z", "1"}, {"a", "2"}};
  const json out = as_json(c);
  const std::string text = out.dump();

  EXPECT_NE(text.find("\"custom_x\":-5"), std::string::npos);
  EXPECT_NE(text.find("\"badge_alpha\":0.6000000238418579"), std::string::npos);
  EXPECT_NE(text.find("\"punct_badge_scale\":1.5"), std::string::npos);
  EXPECT_TRUE(out["ui"]["candidate"]["font_size"].is_null());
  EXPECT_TRUE(out["schema"]["codetable"]["frequency"]["half_life"].is_null());
  EXPECT_NE(text.find("\"auto_commit_min_len\":18446744073709551615"), std::string::npos);
  EXPECT_TRUE(out["schema"]["codetable"]["auto_phrase"]["idle_timeout_ms"].is_number_unsigned());
  EXPECT_EQ(out["schema"]["mix_modes"][0]["comment_template_horizontal"], "");
  EXPECT_FALSE(out["schema"]["mix_modes"][0].contains("comment_template_vertical"));
  EXPECT_EQ(out["ui"]["candidate"]["comment_template_vertical"], "");
  // A list without entries must leave no key at all, rather than an empty array.
  EXPECT_FALSE(out["schema"].contains("special_modes"));
  EXPECT_NE(text.find("\"schema_hotkeys\":{\"a\":\"2\",\"z\":\"1\"}"), std::string::npos);
}

TEST(SerializeConfigJson, KeptValuesAreConverted) {
  // The inline table has b before a and a nan inside it, so one input covers key sorting, the null
  // rule below the top level and the date-time wrapper.
  auto read = deserialize_config(testing::parse_toml(
      "[schema]\nspecial_modes = [{ b = 1, a = nan }, 1979-05-27T07:32:00Z, [\"x\"]]\n"));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(as_json(*read)["schema"]["special_modes"].dump(),
            R"([{"a":null,"b":1},{"$__toml_private_datetime":"1979-05-27T07:32:00Z"},["x"]])");
}

TEST(SerializeConfigJson, SharedWriters) {
  CodetableGlobal codetable;
  codetable.frequency.half_life = std::numeric_limits<double>::quiet_NaN();
  auto object = serialize_codetable_global_json(codetable);
  ASSERT_TRUE(object);
  const std::string text = object->dump();
  // With position 0, rfind can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(text.rfind("{\"auto_commit_at_full\":false,\"auto_commit_min_len\":0,\"auto_phrase\":{", 0), 0u);
  EXPECT_NE(text.find("\"clear_on_empty_max\":false,\"frequency\":{\"enabled\":false,\"half_life\":null,"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with(",\"z_key_action\":\"\",\"z_key_repeat\":false}")) << text;

  json target = json::object();
  // The first layout is there to be overwritten: the final text must hold candidate_layout once,
  // as horizontal.
  ASSERT_TRUE(serialize_candidate_layout_field(target, CandidateLayout::vertical));
  ASSERT_TRUE(serialize_candidate_layout_field(target, CandidateLayout::horizontal));
  ASSERT_TRUE(serialize_grammar_field(target, PinyinGrammar{0.5, "m.gram"}));
  EXPECT_EQ(target.dump(), R"({"candidate_layout":"horizontal","grammar":{"model":"m.gram","weight":0.5}})");
}

TEST(FindConfigJsonValue, WalksObjectsOnly) {
  const json root = as_json(Config{});
  EXPECT_EQ(find_config_json_value(root, "schema.active"), json(""));
  // Counts the members the default candidate section writes, so a new field there changes this
  // number.
  EXPECT_EQ(find_config_json_value(root, "ui.candidate")->size(), 26u);
  EXPECT_TRUE(find_config_json_value(root, "schema.available")->is_array());
  // The keys break the walk in different ways: an array index, a step into a string, empty
  // segments at either end and in the middle, a wrong case, and two keys the defaults leave out.
  for (const std::string key :
       {"schema.mix_modes.0", "schema.active.x", "", "schema.", ".schema", "schema..active",
        "Schema.active", "schema.special_modes", "input.temp_english.comment_template_vertical"}) {
    auto found = find_config_json_value(root, key);
    ASSERT_FALSE(found) << key;
    EXPECT_EQ(found.error().message, "配置缺少键 " + key);
  }
}

}  // namespace
}  // namespace kavelune::config
