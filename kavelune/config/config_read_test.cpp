// The reading rules every configuration record follows: value kinds, messages, key paths, the
// array form, skipped keys.
#include "kavelune/config/config_read.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include "kavelune/base/toml.h"

#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

using testing::parse_toml;

ReadResult<Config> read(std::string_view text) { return deserialize_config(parse_toml(text)); }

std::string error_of(std::string_view text) {
  auto config = read(text);
  return config ? std::string("(read without error)") : config.error().to_string();
}

TEST(ConfigRead, RefusedValuesNameTheKindAndTheKeyPath) {
  struct Case {
    std::string_view toml;
    std::string_view error;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"[debug]\nlog_max_files = \"5\"",
            "invalid type: string \"5\", expected usize\nin `debug.log_max_files`\n"},
           {"[debug]\nlog_max_size_mb = -1",
            "invalid value: integer `-1`, expected u64\nin `debug.log_max_size_mb`\n"},
           {"[debug]\nlog_max_files = 1.5",
            "invalid type: floating point `1.5`, expected usize\nin `debug.log_max_files`\n"},
           {"[debug]\nlog_max_files = 1.0",
            "invalid type: floating point `1.0`, expected usize\nin `debug.log_max_files`\n"},
           {"[stats]\nenabled = \"true\"",
            "invalid type: string \"true\", expected a boolean\nin `stats.enabled`\n"},
           {"[stats]\nenabled = 1",
            "invalid type: integer `1`, expected a boolean\nin `stats.enabled`\n"},
           {"[stats]\nenabled = 2024-01-02",
            "invalid type: string \"2024-01-02\", expected a boolean\nin `stats.enabled`\n"},
           {"[stats]\nenabled = []",
            "invalid type: sequence, expected a boolean\nin `stats.enabled`\n"},
           {"[stats]\nenabled = {}", "invalid type: map, expected a boolean\nin `stats.enabled`\n"},
           {"[schema.pinyin.completion]\nmin_syllables = -1",
            "invalid value: integer `-1`, expected u32\nin `schema.pinyin.completion.min_syllables`\n"},
           {"[schema.pinyin.completion]\nmin_syllables = 4294967296",
            "invalid value: integer `4294967296`, expected u32\n"
            "in `schema.pinyin.completion.min_syllables`\n"},
           {"[schema.pinyin.completion]\nmin_syllables = 2.0",
            "invalid type: floating point `2.0`, expected u32\n"
            "in `schema.pinyin.completion.min_syllables`\n"},
           {"[schema.pinyin.auto_learn]\nmax_word_length = -5",
            "invalid value: integer `-5`, expected usize\nin `schema.pinyin.auto_learn.max_word_length`\n"},
           {"[schema.mix]\npinyin_word_min_weight = 3000000000",
            "invalid value: integer `3000000000`, expected i32\nin `schema.mix.pinyin_word_min_weight`\n"},
           {"[schema.pinyin.frequency]\nhalf_life = \"30\"",
            "invalid type: string \"30\", expected f64\nin `schema.pinyin.frequency.half_life`\n"},
           {"[ui.langbar]\nbadge_alpha = true",
            "invalid type: boolean `true`, expected f32\nin `ui.langbar.badge_alpha`\n"},
           {"[schema]\nactive = 5", "invalid type: integer `5`, expected a string\nin `schema.active`\n"},
           {"[schema]\nactive = false",
            "invalid type: boolean `false`, expected a string\nin `schema.active`\n"},
           {"[schema]\navailable = \"wubi86\"",
            "invalid type: string \"wubi86\", expected a sequence\nin `schema.available`\n"},
           // An element of a list adds nothing to the path.
           {"[schema]\navailable = [\"wubi86\", 1]",
            "invalid type: integer `1`, expected a string\nin `schema.available`\n"},
           // A whole table of the wrong kind stops one level higher.
           {"[schema.pinyin]\ncompletion = 5",
            "invalid type: integer `5`, expected struct PinyinCompletion\nin `schema.pinyin.completion`\n"},
           {"debug = \"x\"", "invalid type: string \"x\", expected struct DebugConfig\nin `debug`\n"},
           {"[schema.codetable.frequency]\nenabled = 1",
            "invalid type: integer `1`, expected a boolean\nin `schema.codetable.frequency.enabled`\n"},
           // Of two faulty keys the first in byte order is reported.
           {"[schema.pinyin.frequency]\nrecency_peak = \"a\"\nhalf_life = \"b\"",
            "invalid type: string \"b\", expected f64\nin `schema.pinyin.frequency.half_life`\n"},
           {"stats = [true, false, true]",
            "invalid length 3, expected fewer elements in array\nin `stats`\n"},
           // By position an element's error carries no key of its own.
           {"stats = [true, 1]", "invalid type: integer `1`, expected a boolean\nin `stats`\n"},
       }) {
    EXPECT_EQ(error_of(c.toml), c.error) << c.toml;
  }
}

TEST(ConfigRead, MessagesDescribeTheValueFound) {
  struct Case {
    std::string_view value;
    std::string_view words;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"2.0", "floating point `2.0`"},
           {"-0.0", "floating point `-0.0`"},
           {"1e-7", "floating point `0.0000001`"},
           {"1.5e3", "floating point `1500.0`"},
           {"0.1", "floating point `0.1`"},
           {"nan", "floating point `NaN`"},
           {"-inf", "floating point `-inf`"},
           {"inf", "floating point `inf`"},
           {"-9223372036854775808", "integer `-9223372036854775808`"},
           {R"("q\"b\\t\tn\nr\r0\u0000c\u0001d\u007fé中")",
            R"(string "q\"b\\t\tn\nr\r0\0c\u{1}d\u{7f}é中")"},
           {"\"\\u200B\\u2028\"", R"(string "\u{200b}\u{2028}")"},
           {"1979-05-27T07:32:00Z", R"(string "1979-05-27T07:32:00Z")"},
           {"1979-05-27 07:32:00.500", R"(string "1979-05-27T07:32:00.5")"},
           {"1979-05-27T00:32:00.999999-07:00", R"(string "1979-05-27T00:32:00.999999-07:00")"},
           {"1979-05-27T00:32:00+05:30", R"(string "1979-05-27T00:32:00+05:30")"},
           {"07:32:00", R"(string "07:32:00")"},
           {"[[1], {a = 1}]", "sequence"},
       }) {
    EXPECT_EQ(error_of("[stats]\nenabled = " + std::string(c.value)),
              "invalid type: " + std::string(c.words) + ", expected a boolean\nin `stats.enabled`\n")
        << c.value;
  }
}

TEST(ConfigRead, StringsTakeDateTimesAsTheirText) {
  auto config = read("[schema]\nactive = 1979-05-27\nprimary_pinyin = 2024-01-02 10:00:00\n"
                     "available = [07:32:00.25, \"x\"]");
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_EQ(config->schema.active, "1979-05-27");
  EXPECT_EQ(config->schema.primary_pinyin, "2024-01-02T10:00:00");
  EXPECT_EQ(config->schema.available, (std::vector<std::string>{"07:32:00.25", "x"}));
}

TEST(ConfigRead, NumbersConvertOnlyFromIntegersToFloats) {
  auto config = read(
      "[schema.pinyin.frequency]\nhalf_life = 30\nbase_scale = 7.5\n"
      "[schema.codetable.auto_phrase]\nidle_timeout_ms = 4294967295\ntemp_max_entries = 9223372036854775807\n"
      "[ui.candidate]\nfont_size = 14\nfirst_show_settle_ratio = -0.0\n"
      "[ui.langbar]\nbadge_alpha = 1\npunct_badge_scale = 1e300\nfull_width_mark_scale = nan\n"
      "[ui.tooltip]\ndelay = -2147483648");
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_EQ(config->schema.pinyin.frequency.half_life, 30.0);
  EXPECT_EQ(config->schema.pinyin.frequency.base_scale, 7.5);
  EXPECT_EQ(config->schema.codetable.auto_phrase.idle_timeout_ms, 4294967295u);
  EXPECT_EQ(config->schema.codetable.auto_phrase.temp_max_entries, 9223372036854775807u);
  EXPECT_EQ(config->ui.candidate.font_size, 14.0f);
  EXPECT_TRUE(std::signbit(config->ui.candidate.first_show_settle_ratio));
  EXPECT_EQ(config->ui.langbar.badge_alpha, 1.0f);
  EXPECT_TRUE(std::isinf(config->ui.langbar.punct_badge_scale));  // the nearest float
  EXPECT_TRUE(std::isnan(config->ui.langbar.full_width_mark_scale));
  EXPECT_EQ(config->ui.tooltip.delay, -2147483648);
}

TEST(ConfigRead, KeysThatNameNoFieldAreSkippedUnread) {
  auto config = read(
      "[stats]\nEnabled = false\ntrack_English = 5\nextra = { deep = { deeper = [1, \"a\", {}] } }\n"
      "list = [1, \"two\", 3.0, [true]]\n"
      "[schema]\ncommit_space = \"not here\"\n"
      "[unknown_section]\nx = 1\n");
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_EQ(*config, Config{});
}

TEST(ConfigRead, ARecordMayBeGivenByPosition) {
  auto config = read("stats = [false]\nmobile = [[\"word\", \"one_shot\", false]]\n"
                     "[input]\ndefault = [true, false, false, true, \"app\"]\ncapslock = []");
  ASSERT_TRUE(config) << config.error().to_string();
  EXPECT_FALSE(config->stats.enabled);
  EXPECT_TRUE(config->stats.track_english);  // beyond the array: its fallback
  EXPECT_EQ(config->mobile.association, (MobileAssociationConfig{"word", "one_shot", false}));
  EXPECT_EQ(config->input.default_, (InputDefaultConfig{true, false, false, true, "app"}));
  EXPECT_FALSE(config->input.capslock.cancel_on_mode_switch);

  EXPECT_EQ(error_of("[input]\ndefault = [true, false, false, true, \"app\", 1]"),
            "invalid length 6, expected fewer elements in array\nin `input.default`\n");
  EXPECT_EQ(error_of("[mobile]\nassociation = [\"word\", \"one_shot\", false, 1]"),
            "invalid length 4, expected fewer elements in array\nin `mobile.association`\n");
}

TEST(ConfigRead, EnumerationsTakeANameOrAOneEntryTable) {
  struct Case {
    std::string_view value;
    std::string_view error;  // empty: read as "horizontal"
  };
  for (const auto& c : std::initializer_list<Case>{
           {"\"horizontal\"", ""},
           {"{ horizontal = {} }", ""},
           {"{ horizontal = [] }", ""},
           {"\"Vertical\"", "unknown variant `Vertical`, expected one of `follow`, `vertical`, `horizontal`"},
           {"\"\"", "unknown variant ``, expected one of `follow`, `vertical`, `horizontal`"},
           {"{ Horizontal = {} }",
            "unknown variant `Horizontal`, expected one of `follow`, `vertical`, `horizontal`"},
           {"{ horizontal = 1 }", "expected table, found integer"},
           {"{ horizontal = \"x\" }", "expected table, found string"},
           {"{ horizontal = 1.5 }", "expected table, found float"},
           {"{ horizontal = true }", "expected table, found boolean"},
           {"{ horizontal = 1979-05-27 }", "expected table, found datetime"},
           {"{ horizontal = [1] }", "expected empty array"},
           {"{ horizontal = { a = 1 } }", "expected empty table"},
           {"{}", "wanted exactly 1 element, found 0 elements"},
           {"{ follow = {}, vertical = {} }", "wanted exactly 1 element, more than 1 element"},
           {"1", "invalid type: unit variant, expected string only"},
           {"[\"horizontal\"]", "invalid type: unit variant, expected string only"},
           {"1979-05-27", "invalid type: unit variant, expected string only"},
       }) {
    auto config = read("[input.url]\ncandidate_layout = " + std::string(c.value));
    if (c.error.empty()) {
      ASSERT_TRUE(config) << c.value << ": " << config.error().to_string();
      EXPECT_EQ(config->input.url.candidate_layout, CandidateLayout::horizontal) << c.value;
    } else {
      EXPECT_EQ(error_of("[input.url]\ncandidate_layout = " + std::string(c.value)),
                std::string(c.error) + "\nin `input.url.candidate_layout`\n")
          << c.value;
    }
  }
  EXPECT_EQ(error_of("[input]\ntop_commit_mode = \"preconfirm\""),
            "unknown variant `preconfirm`, expected `pre_confirm` or `direct_commit`\n"
            "in `input.top_commit_mode`\n");
  EXPECT_EQ(error_of("[input.symbol]\nsmart_method = \"HOLD_COMPOSITION\""),
            "unknown variant `HOLD_COMPOSITION`, expected `delete_replace` or `hold_composition`\n"
            "in `input.symbol.smart_method`\n");
  EXPECT_EQ(error_of("[[schema.mix_modes]]\nfree_input = \"Always\""),
            "unknown variant `Always`, expected one of `off`, `auto`, `always`\n"
            "in `schema.mix_modes.free_input`\n");
}

TEST(ConfigRead, ErrorTextLeavesOutAnEmptyPath) {
  EXPECT_EQ((ConfigReadError{"value is missing", {}}.to_string()), "value is missing\n");
  auto missing = next_config_value("k", nullptr, read_config_bool);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (ConfigReadError{"value is missing", {}}));
}

TEST(ConfigRead, TheRootMustBeATable) {
  toml::table root;
  root.insert("x", 1);
  EXPECT_EQ(deserialize_config(*root.get("x")).error().to_string(),
            "invalid type: integer `1`, expected struct Config\n");
}

}  // namespace
}  // namespace kavelune::config
