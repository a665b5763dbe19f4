// The configuration as an in-memory TOML value.
#include "kavelune/config/config_write.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "kavelune/base/toml.h"

#include "kavelune/config/config_read.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

// Iteration follows the table's own order, so comparing the result with a literal list checks the
// sorting as well as the set of keys.
std::vector<std::string> keys_of(const toml::table& table) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : table) keys.emplace_back(key.str());
  return keys;
}

// The write must succeed for the tests that use this. A failure is recorded with its message and
// an empty table comes back, because an ASSERT_ macro cannot be used in a function that returns a
// value.
toml::table written(const Config& config) {
  auto table = serialize_config_toml_value(config);
  EXPECT_TRUE(table) << (table ? "" : table.error().message);
  return table ? std::move(*table) : toml::table{};
}

TEST(SerializeConfigTomlValue, DefaultsGiveEveryTableSortedByKey) {
  const toml::table root = written(Config{});
  EXPECT_EQ(keys_of(root), (std::vector<std::string>{"debug", "input", "keys", "mobile", "schema",
                                                     "stats", "ui"}));
  // special_modes is left out while empty.
  EXPECT_EQ(keys_of(*root["schema"].as_table()),
            (std::vector<std::string>{"active", "available", "codetable", "english", "mix",
                                      "mix_modes", "pinyin", "primary_codetable", "primary_pinyin",
                                      "quick_input"}));
  // The counts pin the number of keys written, so a field added to or taken from one of these
  // records has to be matched here.
  EXPECT_EQ(root["input"].as_table()->size(), 19u);
  EXPECT_EQ(root["keys"].as_table()->size(), 23u);
  EXPECT_EQ(root["ui"]["candidate"].as_table()->size(), 26u);
  EXPECT_TRUE(root["schema"]["available"].as_array()->empty());
  EXPECT_TRUE(root["ui"]["comment_dicts"].as_array()->empty());
  EXPECT_TRUE(root["keys"]["key_actions"].as_table()->empty());
  // The optional templates are absent by default.
  EXPECT_EQ(keys_of(*root["input"]["temp_pinyin"].as_table()),
            (std::vector<std::string>{"candidate_layout", "enabled", "hotkey", "trigger_keys"}));
  EXPECT_EQ(root["input"]["url"].as_table()->size(), 3u);
  // Just the keys present are counted: the comment templates of this entry are unset by default
  // and are not among the 8.
  EXPECT_EQ(root["schema"]["mix_modes"][0].as_table()->size(), 8u);
  EXPECT_EQ(root["mobile"].as_table()->size(), 1u);
}

// Sets one value of each awkward kind, writes once and reads every one back through the table.
TEST(SerializeConfigTomlValue, ValueForms) {
  Config c;
  c.ui.langbar.badge_alpha = 0.88f;
  c.ui.langbar.punct_badge_scale = 13.5f;
  // A NaN with its sign bit set; the written NaN must have the sign cleared.
  c.ui.candidate.font_size = -std::numeric_limits<float>::quiet_NaN();
  c.schema.pinyin.grammar.weight = -std::numeric_limits<double>::quiet_NaN();
  c.schema.mix_modes[0].candidate_layout = CandidateLayout::horizontal;
  c.schema.mix_modes[0].free_input = FreeInputMode::off;
  c.schema.mix_modes[0].comment_template_vertical = "";
  c.input.top_commit_mode = TopCommitMode::pre_confirm;
  c.input.symbol.smart_method = SmartMethod::hold_composition;
  c.input.punct.custom_mappings = {{"<", {"《", "〈"}}, {"'1", {}}};
  c.keys.key_actions = {{"a.b", "x"}};
  // 2^63 - 1, the largest value that still fits TOML's signed 64-bit integer.
  c.ui.tooltip.pinyin_max_readings = 9223372036854775807u;
  const toml::table root = written(c);

  // The float is widened to double as it is, so the nearest float to 0.88 shows its binary value,
  // while 13.5 is exact in both widths.
  EXPECT_EQ(root["ui"]["langbar"]["badge_alpha"].value<double>(), 0.8799999952316284);
  EXPECT_EQ(root["ui"]["langbar"]["punct_badge_scale"].value<double>(), 13.5);
  const double nan_f32 = *root["ui"]["candidate"]["font_size"].value<double>();
  const double nan_f64 = *root["schema"]["pinyin"]["grammar"]["weight"].value<double>();
  // NaN equals nothing, itself included, so the class and the sign are tested instead of the
  // value.
  EXPECT_TRUE(std::isnan(nan_f32) && !std::signbit(nan_f32));
  EXPECT_TRUE(std::isnan(nan_f64) && !std::signbit(nan_f64));

  const toml::table& mode = *root["schema"]["mix_modes"][0].as_table();
  EXPECT_EQ(mode["candidate_layout"].value<std::string>(), "horizontal");
  EXPECT_EQ(mode["free_input"].value<std::string>(), "off");
  // An optional text set to "" is present and must be written; its unset neighbour below must not
  // appear at all.
  EXPECT_EQ(mode["comment_template_vertical"].value<std::string>(), "");
  EXPECT_FALSE(mode.contains("comment_template_horizontal"));
  EXPECT_EQ(root["input"]["top_commit_mode"].value<std::string>(), "pre_confirm");
  EXPECT_EQ(root["input"]["symbol"]["smart_method"].value<std::string>(), "hold_composition");
  EXPECT_EQ(root["input"]["punct"]["custom_mappings"]["<"][1].value<std::string>(), "〈");
  EXPECT_TRUE(root["input"]["punct"]["custom_mappings"]["'1"].as_array()->empty());
  // A dotted map key stays one key.
  EXPECT_EQ(root["keys"]["key_actions"]["a.b"].value<std::string>(), "x");
  EXPECT_EQ(root["ui"]["tooltip"]["pinyin_max_readings"].value<int64_t>(), 9223372036854775807);
}

TEST(SerializeConfigTomlValue, UnsignedValuesPast63BitsFailTheWholeWrite) {
  Config c;
  // 2^63, one more than the largest value that fits.
  c.debug.log_max_files = 9223372036854775808u;
  auto table = serialize_config_toml_value(c);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().message, "u64 value was too large");
  // The first field goes back to a valid value, so the second failure can come only from the
  // deeply nested one.
  c.debug.log_max_files = 0;
  c.schema.codetable.auto_phrase.temp_max_entries = std::numeric_limits<uint64_t>::max();
  EXPECT_FALSE(serialize_config_toml_value(c));
}

TEST(SerializeConfigTomlValue, KeptValuesAreWrittenBackUnchanged) {
  // The list mixes integer, string, float, boolean, date, time, offset date-time, nested arrays
  // and nested tables, so each kind has to survive both the read and the write.
  const toml::table source = testing::parse_toml(
      "[schema]\nspecial_modes = [1, \"x\", 2.5, true, 1979-05-27, 07:32:00,"
      " 1979-05-27T07:32:00.25-07:00, [1, [2]], { a = { b = 1 } }]\n");
  auto read = deserialize_config(source);
  ASSERT_TRUE(read) << read.error().to_string();
  const toml::table root = written(*read);
  // Array equality compares the node types as well as the values, at every depth.
  EXPECT_EQ(*root["schema"]["special_modes"].as_array(), *source["schema"]["special_modes"].as_array());
}

}  // namespace
}  // namespace kavelune::config
