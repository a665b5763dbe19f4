/*
 * Checks the two scheme queries against a table of small schemes, and the merging of a scheme's
 * code-table options over a global set. The merge part uses the structs Global and Frequency
 * declared here, so it also shows which member names the merge relies on. Whole structs are
 * compared, which reveals a change to a field that should have kept its base value.
 */
#include "kavelune/scheme/schema_queries.h"

#include <initializer_list>

#include <gtest/gtest.h>

#include "kavelune/scheme/codetable_merge.h"

namespace kavelune::scheme {
namespace {

// Builds a scheme with just the parts the queries read; the rest keeps its defaults.
Schema with(std::string type, std::vector<DictSpec> dicts = {}, std::string mode = "") {
  Schema s;
  s.engine.type = std::move(type);
  s.dictionaries = std::move(dicts);
  s.engine.pinyin.scheme = std::move(mode);
  return s;
}

TEST(SchemaQueries, PinyinSchemeAndSupportedMode) {
  const DictSpec pinyin{.type = "rime_pinyin"};
  const DictSpec table{.type = "table"};
  // Designated initializers must follow the declaration order of DictSpec.
  const DictSpec pinyin_main{.type = "rime_pinyin", .default_ = true};
  const DictSpec table_main{.type = "table", .default_ = true};
  struct Case {
    Schema schema;
    bool pinyin;
    bool supported;
  };
  // Pairs to note: a `default` flag beats the first place in both directions, "codetable" wins
  // over a pinyin dictionary, "Rime_Pinyin" does not match because dictionary types are
  // case-sensitive, and "double" is refused for a pinyin scheme but ignored for a code table.
  for (const auto& [schema, is_pinyin, supported] : std::initializer_list<Case>{
           {with("PinYin"), true, true},
           {with(" pinyin", {table}), false, true},
           {with("codetable", {pinyin_main}), false, true},
           {with("Mixed", {pinyin}), false, true},
           {with("", {pinyin, table_main}), false, true},
           {with("", {table, pinyin_main}), true, true},
           {with("", {pinyin}), true, true},
           {with("english", {pinyin}), true, true},
           {with(""), false, true},
           {with("", {DictSpec{.type = "Rime_Pinyin"}}), false, true},
           {with("pinyin", {}, "ShuangPin"), true, true},
           {with("pinyin", {}, "FULL"), true, true},
           {with("pinyin", {}, "double"), true, false},
           {with("codetable", {}, "double"), false, true},
       }) {
    EXPECT_EQ(is_pinyin_schema(schema), is_pinyin) << schema.engine.type;
    EXPECT_EQ(is_supported_pinyin_mode(schema), supported) << schema.engine.type << schema.engine.pinyin.scheme;
  }
}

// The field names of the configuration's code-table options, which is all the merge needs.
struct Frequency {
  // Several defaults differ from zero or empty, so a base value wrongly replaced by an unset
  // option shows up.
  bool enabled = false;
  uint64_t protect_top_n = 0, protect_top_n_len1 = 1, protect_top_n_len2 = 1, protect_top_n_len3 = 0;
  std::string strategy = "step", promote_prefix = "all";
  double half_life = 0.0;
  friend bool operator==(const Frequency&, const Frequency&) = default;
};
struct Global {
  bool top_code_commit = true, clear_on_empty_max = false, auto_commit_at_full = false;
  uint64_t auto_commit_min_len = 0;
  bool punct_commit = false, show_code_hint = true, single_code_input = false, single_code_complete = false;
  bool z_key_repeat = false;
  std::string z_key_action = "temp_pinyin", input_chars = "a-z", leading_chars = "a-y";
  uint64_t short_code_yield_level = 3;
  Frequency frequency;
  friend bool operator==(const Global&, const Global&) = default;
};

TEST(MergeCodetableOptions, PresentOptionsWinAndAbsentOnesKeepTheBase) {
  const Global base;
  EXPECT_EQ(merge_codetable_options(base, nullptr), base);
  const CodeTableSpec empty;
  // A present but empty frequency record must change nothing, just like an absent one.
  const CodeTableSpec empty_frequency{.frequency = CodeTableFrequencySpec{}};
  EXPECT_EQ(merge_codetable_options(base, &empty), base);
  EXPECT_EQ(merge_codetable_options(base, &empty_frequency), base);

  // The two empty strings differ in meaning: an empty `input_chars` counts as unset and keeps
  // "a-z", while `z_key_action` is optional, so a present "" replaces "temp_pinyin". The 0 for
  // `auto_commit_min_len` equals the base and leaves `want` unchanged.
  CodeTableSpec spec{.input_chars = "", .leading_chars = "a-e", .top_code_commit = false,
                     .auto_commit_min_len = 0, .z_key_action = "",
                     .frequency = CodeTableFrequencySpec{.enabled = true, .half_life = 7.0,
                                                         .protect_top_n_len2 = 4}};
  Global want = base;
  want.leading_chars = "a-e";
  want.top_code_commit = false;
  want.z_key_action = "";
  want.frequency.enabled = true;
  want.frequency.half_life = 7.0;
  want.frequency.protect_top_n_len2 = 4;
  EXPECT_EQ(merge_codetable_options(base, &spec), want);

  // A length of 0 stands for unset and becomes 4.
  EXPECT_EQ(effective_max_code_length(CodeTableSpec{}), 4u);
  EXPECT_EQ(effective_max_code_length(CodeTableSpec{.max_code_length = 5}), 5u);
}

}  // namespace
}  // namespace kavelune::scheme
