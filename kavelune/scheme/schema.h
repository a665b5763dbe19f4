// kavelune/scheme/schema.h: the scheme model, read from one `<id>.schema.toml` file.
//
// Plain records; every field's default is the value a scheme file that omits the key gets.
// `std::optional` marks the fields whose absence means something of its own (an absent
// `overlay` is not an overlay with defaults; an absent `top_code_commit` keeps the configured
// value).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/config/config_enums.h"

namespace kavelune::scheme {

using config::CandidateLayout;

struct SchemaInfo {
  std::string id;  // informational: files are found by their name, never through this
  std::string name;
  std::string icon_label;  // its first character stands for the scheme on the toolbar
  std::string version;
  std::string author;
  std::string description;
  bool hidden = false;
  friend bool operator==(const SchemaInfo&, const SchemaInfo&) = default;
};

struct CodeTableFrequencySpec {
  std::optional<bool> enabled;
  std::optional<std::string> strategy;
  std::optional<std::string> promote_prefix;
  std::optional<double> half_life;
  std::optional<uint64_t> protect_top_n;
  std::optional<uint64_t> protect_top_n_len1;
  std::optional<uint64_t> protect_top_n_len2;
  std::optional<uint64_t> protect_top_n_len3;
  friend bool operator==(const CodeTableFrequencySpec&, const CodeTableFrequencySpec&) = default;
};

// [engine.codetable]: apart from the first two fields, each present field replaces the
// configured option of the same name for this scheme (see merge_codetable_options).
struct CodeTableSpec {
  uint64_t max_code_length = 0;  // 0 stands for 4
  std::string base_sort;         // "weight" (also when empty) or "natural"
  std::string input_chars;       // empty: the configured characters stay
  std::string leading_chars;
  std::optional<bool> top_code_commit;
  std::optional<bool> clear_on_empty_max;
  std::optional<bool> auto_commit_at_full;
  std::optional<uint64_t> auto_commit_min_len;
  std::optional<bool> punct_commit;
  std::optional<bool> show_code_hint;
  std::optional<bool> single_code_input;
  std::optional<bool> single_code_complete;
  std::optional<uint64_t> short_code_yield_level;
  std::optional<bool> z_key_repeat;
  std::optional<std::string> z_key_action;  // present and empty replaces the configured action
  std::optional<CodeTableFrequencySpec> frequency;
  friend bool operator==(const CodeTableSpec&, const CodeTableSpec&) = default;
};

struct ShuangpinSpec {
  std::string layout;  // empty means "xiaohe"
  friend bool operator==(const ShuangpinSpec&, const ShuangpinSpec&) = default;
};

struct PinyinSpec {
  std::string scheme;  // "", "full" or "shuangpin", compared after lower-casing
  ShuangpinSpec shuangpin;
  friend bool operator==(const PinyinSpec&, const PinyinSpec&) = default;
};

struct MixedSpec {
  std::string primary_schema;
  std::string secondary_schema;
  friend bool operator==(const MixedSpec&, const MixedSpec&) = default;
};

struct ChaiziSpec {
  std::string db_path;    // relative to the scheme folders
  std::string font_path;  // likewise
  std::string font_family;
  friend bool operator==(const ChaiziSpec&, const ChaiziSpec&) = default;
};

struct EngineSpec {
  std::string type;  // "codetable", "pinyin", "mixed", "english"; interpreted by the engines
  CodeTableSpec codetable;
  PinyinSpec pinyin;
  MixedSpec mixed;
  ChaiziSpec chaizi;
  friend bool operator==(const EngineSpec&, const EngineSpec&) = default;
};

struct DictSpec {
  std::string id;
  std::string label;
  std::string description;
  std::string path;  // relative to the scheme folders; empty: never loaded
  std::string type;  // "rime_pinyin", "english", anything else a code table
  bool default_ = false;  // the key `default`: the main dictionary, on whatever `enabled` says
  std::optional<bool> default_enabled;
  std::optional<bool> enabled;
  int32_t base_order = 0;
  std::optional<int32_t> default_weight;
  friend bool operator==(const DictSpec&, const DictSpec&) = default;
};

struct WeightSpec {
  int64_t median = 0;
  int64_t max = 0;
  int64_t min = 0;
  std::string mode;  // "linear" in any ASCII case, else logarithmic
  int64_t target = 0;
  friend bool operator==(const WeightSpec&, const WeightSpec&) = default;
};

struct EncoderRule {
  uint64_t length_equal = 0;
  std::vector<uint64_t> length_in_range;  // matches only when it holds exactly low and high
  std::string formula;                    // e.g. "AaAbBaBb"; checked only when applied
  friend bool operator==(const EncoderRule&, const EncoderRule&) = default;
};

struct EncoderSpec {
  uint64_t max_word_length = 0;
  std::vector<std::string> exclude_patterns;
  std::vector<EncoderRule> rules;
  friend bool operator==(const EncoderSpec&, const EncoderSpec&) = default;
};

struct OverlaySpec {
  std::string kind;
  bool show_all_on_enter = false;
  CandidateLayout candidate_layout = CandidateLayout::follow;
  std::optional<std::string> comment_template_vertical;  // present and empty is a value
  std::optional<std::string> comment_template_horizontal;
  friend bool operator==(const OverlaySpec&, const OverlaySpec&) = default;
};

struct Schema {
  SchemaInfo schema;
  EngineSpec engine;
  std::vector<DictSpec> dictionaries;
  std::optional<WeightSpec> weight_spec;
  std::optional<EncoderSpec> encoder;
  std::map<std::string, std::string> key_actions;  // key name to action, in byte order
  std::optional<OverlaySpec> overlay;
  friend bool operator==(const Schema&, const Schema&) = default;
};

}  // namespace kavelune::scheme
