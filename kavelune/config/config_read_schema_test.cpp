// Reading the [schema] section and its tables.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include "kavelune/base/toml.h"

#include "kavelune/config/config_read.h"
#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

using testing::parse_toml;

struct Accepted {
  std::string_view toml;
  std::function<void(SchemaConfig&)> expect;  // applied to the default section
};

// Each text is read as a whole file; the [schema] section must read as the default section
// with the case's changes.
void expect_accepted(std::initializer_list<Accepted> cases) {
  for (const auto& c : cases) {
    auto config = deserialize_config(parse_toml(c.toml));
    ASSERT_TRUE(config) << c.toml << "\n" << config.error().to_string();
    SchemaConfig want;
    c.expect(want);
    EXPECT_EQ(config->schema, want) << c.toml;
  }
}

struct Refused {
  std::string_view toml;
  std::string_view error;
};

void expect_refused(std::initializer_list<Refused> cases) {
  for (const auto& c : cases) {
    auto config = deserialize_config(parse_toml(c.toml));
    EXPECT_EQ(config ? std::string("(read without error)") : config.error().to_string(), c.error)
        << c.toml;
  }
}

TEST(ReadSchemaConfig, TopLevelKeys) {
  expect_accepted({
      {"[schema]", [](SchemaConfig&) {}},
      {"[schema]\navailable = []\nactive = 1979-05-27",
       [](SchemaConfig& s) { s.active = "1979-05-27"; }},
      {"[schema]\navailable = [\"a\", \"b\"]", [](SchemaConfig& s) { s.available = {"a", "b"}; }},
      {"[schema]\nspecial_modes = [1, \"x\", { a = 1 }]",
       [](SchemaConfig& s) {
         s.special_modes = {KeptValue{int64_t{1}}, KeptValue{std::string("x")},
                            KeptValue{KeptValue::Table{{"a", KeptValue{int64_t{1}}}}}};
       }},
      {"[schema]\nmix_modes = []", [](SchemaConfig& s) { s.mix_modes.clear(); }},
      // A section given by position: active, available, primary_codetable.
      {"schema = [\"x\", [\"x\"], \"c\"]",
       [](SchemaConfig& s) {
         s.active = "x";
         s.available = {"x"};
         s.primary_codetable = "c";
       }},
  });
  expect_refused({
      {"[schema]\nspecial_modes = \"old\"",
       "invalid type: string \"old\", expected a sequence\nin `schema.special_modes`\n"},
      {"schema = 1", "invalid type: integer `1`, expected struct SchemaConfig\nin `schema`\n"},
  });
}

TEST(ReadSchemaConfig, KeptValuesKeepTheFileOrder) {
  auto config = deserialize_config(parse_toml("[[schema.special_modes]]\nzeta = 1\nalpha = 2\n"));
  ASSERT_TRUE(config) << config.error().to_string();
  ASSERT_EQ(config->schema.special_modes.size(), 1u);
  const auto& table = std::get<KeptValue::Table>(config->schema.special_modes[0].value);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].first, "zeta");
  EXPECT_EQ(table[1].first, "alpha");
}

TEST(ReadSchemaConfig, CodetableTables) {
  expect_accepted({
      {"[schema.codetable]", [](SchemaConfig&) {}},
      {"[schema.codetable]\nshort_code_yield_level = 9223372036854775807\nstrategy_x = 1",
       [](SchemaConfig& s) { s.codetable.short_code_yield_level = 9223372036854775807u; }},
      {"[schema.codetable.frequency]\nenabled = true\nprotect_top_N = 5",
       [](SchemaConfig& s) { s.codetable.frequency.enabled = true; }},
      {"[schema.codetable]\nfrequency = [true, 3]",
       [](SchemaConfig& s) {
         s.codetable.frequency.enabled = true;
         s.codetable.frequency.protect_top_n = 3;
       }},
      {"[schema.codetable.frequency]\nstrategy = \"fastest\"\nhalf_life = 7",
       [](SchemaConfig& s) {
         s.codetable.frequency.strategy = "fastest";
         s.codetable.frequency.half_life = 7.0;
       }},
      {"[schema.codetable.auto_phrase]\nidle_timeout_ms = 4294967295\nmin_phrase_len = 9",
       [](SchemaConfig& s) {
         s.codetable.auto_phrase.idle_timeout_ms = 4294967295u;
         s.codetable.auto_phrase.min_phrase_len = 9;  // above the maximum: read unchanged
       }},
  });
  expect_refused({
      {"[schema.codetable]\nshort_code_yield_level = -1",
       "invalid value: integer `-1`, expected usize\nin `schema.codetable.short_code_yield_level`\n"},
      {"[schema.codetable]\nauto_commit_min_len = 2.0",
       "invalid type: floating point `2.0`, expected usize\nin `schema.codetable.auto_commit_min_len`\n"},
      {"[schema.codetable]\nshow_code_hint = \"yes\"",
       "invalid type: string \"yes\", expected a boolean\nin `schema.codetable.show_code_hint`\n"},
      {"[schema.codetable]\ninput_chars = [\"a\", \"b\"]",
       "invalid type: sequence, expected a string\nin `schema.codetable.input_chars`\n"},
      {"[schema.codetable.auto_phrase]\nidle_timeout_ms = 4294967296",
       "invalid value: integer `4294967296`, expected u32\n"
       "in `schema.codetable.auto_phrase.idle_timeout_ms`\n"},
      {"[schema.codetable.auto_phrase]\ntemp_max_entries = 5000.0",
       "invalid type: floating point `5000.0`, expected usize\n"
       "in `schema.codetable.auto_phrase.temp_max_entries`\n"},
      {"[schema.codetable.frequency]\nhalf_life = true",
       "invalid type: boolean `true`, expected f64\nin `schema.codetable.frequency.half_life`\n"},
      {"[schema.codetable]\nauto_phrase = [true, 2, 5, 0, 0, 5000, 1]",
       "invalid length 7, expected fewer elements in array\nin `schema.codetable.auto_phrase`\n"},
  });
}

TEST(ReadSchemaConfig, PinyinTables) {
  expect_accepted({
      {"[schema.pinyin]", [](SchemaConfig&) {}},
      // A present frequency table without the key reads "single"; the missing table keeps "".
      {"[schema.pinyin.frequency]\nenabled = true",
       [](SchemaConfig& s) {
         s.pinyin.frequency.enabled = true;
         s.pinyin.frequency.promote_prefix = "single";
       }},
      {"[schema.pinyin]\nfrequency = [true]",
       [](SchemaConfig& s) {
         s.pinyin.frequency.enabled = true;
         s.pinyin.frequency.promote_prefix = "single";
       }},
      {"[schema.pinyin]\nseparator = 2024-01-02",
       [](SchemaConfig& s) { s.pinyin.separator = "2024-01-02"; }},
      {"[schema.pinyin.fuzzy]\nZh_Z = true", [](SchemaConfig&) {}},
      {"[schema.pinyin.completion]\nmin_syllables = 0\nmax_extra_syllables = 4294967295",
       [](SchemaConfig& s) { s.pinyin.completion = {0, 4294967295u}; }},
  });
  expect_refused({
      {"[schema.pinyin]\nfuzzy = true",
       "invalid type: boolean `true`, expected struct PinyinFuzzy\nin `schema.pinyin.fuzzy`\n"},
      {"[schema.pinyin]\nshuangpin = [true, false]",
       "invalid length 2, expected fewer elements in array\nin `schema.pinyin.shuangpin`\n"},
      {"[schema.pinyin]\nseparator = 1",
       "invalid type: integer `1`, expected a string\nin `schema.pinyin.separator`\n"},
      {"[schema.pinyin]\nuse_smart_compose = 1\nseparator = 2",
       "invalid type: integer `2`, expected a string\nin `schema.pinyin.separator`\n"},
      {"[schema.pinyin.auto_learn]\nmax_word_length = 2.5",
       "invalid type: floating point `2.5`, expected usize\n"
       "in `schema.pinyin.auto_learn.max_word_length`\n"},
      {"[schema.pinyin.completion]\nmax_extra_syllables = -1",
       "invalid value: integer `-1`, expected u32\n"
       "in `schema.pinyin.completion.max_extra_syllables`\n"},
  });
}

TEST(ReadSchemaConfig, MixTable) {
  expect_accepted({
      // pinyin_only_overflow reads false when a present table lacks it.
      {"[schema.mix]\nshow_source_hint = true",
       [](SchemaConfig& s) {
         s.mix.show_source_hint = true;
         s.mix.pinyin_only_overflow = false;
       }},
      {"[schema]\nmix = [true, false]",
       [](SchemaConfig& s) {
         s.mix.show_source_hint = true;
         s.mix.pinyin_only_overflow = false;
       }},
      {"[schema.mix]\npinyin_word_min_weight = -2147483648\npinyin_only_overflow = true",
       [](SchemaConfig& s) { s.mix.pinyin_word_min_weight = -2147483648; }},
  });
  expect_refused({
      {"[schema]\nmix = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]",
       "invalid length 14, expected fewer elements in array\nin `schema.mix`\n"},
      {"[schema.mix]\nshow_source_hint = 1",
       "invalid type: integer `1`, expected a boolean\nin `schema.mix.show_source_hint`\n"},
      {"[schema.mix]\nmin_pinyin_length = \"2\"",
       "invalid type: string \"2\", expected usize\nin `schema.mix.min_pinyin_length`\n"},
      {"[schema.mix]\ntop_code_override_pinyin = 2\nenable_english = 3",
       "invalid type: integer `3`, expected a boolean\nin `schema.mix.enable_english`\n"},
      {"[schema]\nmix = \"x\"", "invalid type: string \"x\", expected struct MixGlobal\nin `schema.mix`\n"},
  });
}

TEST(ReadSchemaConfig, MixModes) {
  MixModeConfig only_id;
  only_id.id = "x";
  MixModeConfig by_position;
  by_position.id = "a";
  by_position.name = "b";
  MixModeConfig templated;
  templated.comment_template_vertical = "";
  templated.free_input = FreeInputMode::off;
  expect_accepted({
      {"[[schema.mix_modes]]\nid = \"x\"", [&](SchemaConfig& s) { s.mix_modes = {only_id}; }},
      {"[[schema.mix_modes]]\n[[schema.mix_modes]]\nid = \"x\"",
       [&](SchemaConfig& s) { s.mix_modes = {MixModeConfig{}, only_id}; }},
      {"[schema]\nmix_modes = [[\"a\", \"b\"]]", [&](SchemaConfig& s) { s.mix_modes = {by_position}; }},
      {"[[schema.mix_modes]]\ncomment_template_vertical = \"\"\nfree_input = { off = {} }\n"
       "comment_template = \"x\"",
       [&](SchemaConfig& s) { s.mix_modes = {templated}; }},
  });
  expect_refused({
      {"[[schema.mix_modes]]\nmembers = \"english\"",
       "invalid type: string \"english\", expected a sequence\nin `schema.mix_modes.members`\n"},
      {"[schema.mix_modes]\nid = \"x\"",
       "invalid type: map, expected a sequence\nin `schema.mix_modes`\n"},
      {"[schema]\nmix_modes = [\"x\"]",
       "invalid type: string \"x\", expected struct MixModeConfig\nin `schema.mix_modes`\n"},
      {"[[schema.mix_modes]]\nfree_input = true",
       "invalid type: unit variant, expected string only\nin `schema.mix_modes.free_input`\n"},
      {"[[schema.mix_modes]]\nfree_input = { off = {}, auto = {} }",
       "wanted exactly 1 element, more than 1 element\nin `schema.mix_modes.free_input`\n"},
      {"[[schema.mix_modes]]\nfree_input = { off = 1 }",
       "expected table, found integer\nin `schema.mix_modes.free_input`\n"},
  });
}

TEST(ReadSchemaConfig, EnglishAndQuickInput) {
  expect_accepted({
      {"[schema.english]", [](SchemaConfig&) {}},
      {"[schema.english.frequency]\nenabled = true\nhalf_life = 7.5\nstrategy = \"\"",
       [](SchemaConfig& s) {
         s.english.frequency.enabled = true;
         s.english.frequency.half_life = 7.5;
         s.english.frequency.strategy = "";
       }},
      {"[schema]\nenglish = [{ enabled = true }]",
       [](SchemaConfig& s) { s.english.frequency.enabled = true; }},
      {"[schema.quick_input]\ndecimal_places = -1\nenable_english = true\nforce_vertical = true",
       [](SchemaConfig& s) { s.quick_input.decimal_places = -1; }},
  });
  expect_refused({
      {"[schema.english.frequency]\nhalf_life = \"7\"",
       "invalid type: string \"7\", expected f64\nin `schema.english.frequency.half_life`\n"},
      {"[schema.english.frequency]\nstrategy = 1",
       "invalid type: integer `1`, expected a string\nin `schema.english.frequency.strategy`\n"},
      {"[schema]\nenglish = [{}, false, 1]",
       "invalid length 3, expected fewer elements in array\nin `schema.english`\n"},
      {"[schema.english]\ncommit_space = \"yes\"",
       "invalid type: string \"yes\", expected a boolean\nin `schema.english.commit_space`\n"},
      {"[schema.quick_input]\ndecimal_places = 2.5",
       "invalid type: floating point `2.5`, expected i32\nin `schema.quick_input.decimal_places`\n"},
  });
}

}  // namespace
}  // namespace kavelune::config
