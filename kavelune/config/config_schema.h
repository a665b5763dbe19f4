// kavelune/config/config_schema.h: the `schema` section of the configuration, the global options
// of the scheme families and the mix modes.
//
// Field names are the TOML keys and fields are declared in the order they are written. A
// default-constructed record is the record's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/config/config_enums.h"
#include "kavelune/config/kept_value.h"

namespace kavelune::config {

// [schema.codetable.frequency]
struct CodetableFrequency {
  bool enabled = false;
  uint64_t protect_top_n = 0;
  uint64_t protect_top_n_len1 = 1;
  uint64_t protect_top_n_len2 = 1;
  uint64_t protect_top_n_len3 = 0;
  std::string strategy = "step";     // "top", "step", "position"
  std::string promote_prefix = "all";  // "none", "single", "all"
  double half_life = 0.0;
  friend bool operator==(const CodetableFrequency&, const CodetableFrequency&) = default;
};

// [schema.codetable.auto_phrase]
struct AutoPhraseConfig {
  bool enabled = false;
  uint64_t min_phrase_len = 2;
  uint64_t max_phrase_len = 5;
  uint64_t promote_count = 0;
  uint32_t idle_timeout_ms = 0;
  uint64_t temp_max_entries = 5000;
  friend bool operator==(const AutoPhraseConfig&, const AutoPhraseConfig&) = default;
};

// [schema.codetable]: laid under a scheme's own code-table options when its engine is built.
struct CodetableGlobal {
  bool top_code_commit = false;
  bool clear_on_empty_max = false;
  bool auto_commit_at_full = false;
  uint64_t auto_commit_min_len = 0;
  bool punct_commit = false;
  bool show_code_hint = true;
  bool single_code_input = false;
  bool single_code_complete = false;
  bool z_key_repeat = false;
  std::string z_key_action;   // a hotkey action, e.g. "temp_pinyin"
  std::string input_chars;    // range syntax of code character sets; empty: not set
  std::string leading_chars;  // same syntax; empty: not set
  uint64_t short_code_yield_level = 3;
  CodetableFrequency frequency;
  AutoPhraseConfig auto_phrase;
  friend bool operator==(const CodetableGlobal&, const CodetableGlobal&) = default;
};

// [schema.pinyin.fuzzy]: a master switch, then one switch per fuzzy pair.
struct PinyinFuzzy {
  bool enabled = false;
  bool zh_z = false;
  bool ch_c = false;
  bool sh_s = false;
  bool n_l = false;
  bool f_h = false;
  bool r_l = false;
  bool an_ang = false;
  bool en_eng = false;
  bool in_ing = false;
  bool ian_iang = false;
  bool uan_uang = false;
  friend bool operator==(const PinyinFuzzy&, const PinyinFuzzy&) = default;
};

// [schema.pinyin.frequency]
struct PinyinFrequency {
  bool enabled = false;
  double half_life = 0.0;
  double base_scale = 0.0;
  double recency_peak = 0.0;
  // Empty by default; see effective_promote_prefix for what the empty text means.
  std::string promote_prefix;
  friend bool operator==(const PinyinFrequency&, const PinyinFrequency&) = default;
};

// [schema.pinyin.auto_learn]
struct AutoLearnConfig {
  bool enabled = false;
  uint64_t min_word_length = 0;
  uint64_t max_word_length = 10;
  uint64_t promote_count = 0;
  friend bool operator==(const AutoLearnConfig&, const AutoLearnConfig&) = default;
};

// [schema.pinyin.completion]
struct PinyinCompletion {
  uint32_t min_syllables = 4;
  uint32_t max_extra_syllables = 5;
  friend bool operator==(const PinyinCompletion&, const PinyinCompletion&) = default;
};

// [schema.pinyin.shuangpin]
struct PinyinShuangpin {
  bool allow_full_pinyin = false;
  friend bool operator==(const PinyinShuangpin&, const PinyinShuangpin&) = default;
};

// [schema.pinyin.grammar]
struct PinyinGrammar {
  double weight = 0.0;
  std::string model;
  friend bool operator==(const PinyinGrammar&, const PinyinGrammar&) = default;
};

// [schema.pinyin]
struct PinyinGlobalConfig {
  bool show_code_hint = true;
  bool use_smart_compose = true;
  std::string separator = "auto";
  PinyinFuzzy fuzzy;
  PinyinFrequency frequency;
  AutoLearnConfig auto_learn;
  PinyinCompletion completion;
  PinyinShuangpin shuangpin;
  PinyinGrammar grammar;
  friend bool operator==(const PinyinGlobalConfig&, const PinyinGlobalConfig&) = default;
};

// [schema.mix]: options of mixed schemes.
struct MixGlobal {
  bool show_source_hint = false;
  bool enable_english = false;
  bool pinyin_only_overflow = true;
  bool top_code_override_pinyin = false;
  bool auto_commit_block_on_pinyin = true;
  bool auto_commit_block_on_english = false;
  uint64_t min_pinyin_length = 0;
  uint64_t min_english_length = 0;
  bool block_commit_on_pinyin_word = true;
  int32_t pinyin_word_min_weight = 0;
  bool pinyin_partial_candidates = false;
  bool pinyin_partial_candidates_overflow = true;
  bool enable_pinyin_abbrev = true;
  friend bool operator==(const MixGlobal&, const MixGlobal&) = default;
};

// [schema.english.frequency]
struct EnglishFrequency {
  bool enabled = false;
  std::string strategy = "position";  // "top", "step", "position"
  std::string promote_prefix = "all";  // "none", "single", "all"
  double half_life = 0.0;
  std::string code_scope = "candidate";  // "candidate", "input"
  friend bool operator==(const EnglishFrequency&, const EnglishFrequency&) = default;
};

// [schema.english]
struct EnglishGlobal {
  EnglishFrequency frequency;
  bool commit_space = false;
  friend bool operator==(const EnglishGlobal&, const EnglishGlobal&) = default;
};

// [schema.quick_input]
struct QuickInputConfig {
  int32_t decimal_places = 6;  // see clamp_decimal_places before formatting with it
  friend bool operator==(const QuickInputConfig&, const QuickInputConfig&) = default;
};

// One item of [[schema.mix_modes]]; a default-constructed mode is what an item that gives no
// keys reads as.
struct MixModeConfig {
  std::string id;  // named by key actions and hotkeys as "mix:<id>"
  std::string name;
  std::string short_name;
  std::vector<std::string> trigger_keys;
  std::vector<std::string> members;  // candidate sources in order; "$primary_pinyin" allowed
  CandidateLayout candidate_layout = CandidateLayout::follow;
  std::optional<std::string> comment_template_vertical;
  std::optional<std::string> comment_template_horizontal;
  FreeInputMode free_input = FreeInputMode::auto_;
  bool free_input_takes_select_keys = true;
  friend bool operator==(const MixModeConfig&, const MixModeConfig&) = default;
};

// The one default mode, "quick_mix".
std::vector<MixModeConfig> default_mix_modes();

// [schema]
struct SchemaConfig {
  std::string active;  // empty: the first of `available`, or "wubi86"
  std::vector<std::string> available;
  std::string primary_codetable;
  std::string primary_pinyin;  // what the mix-mode member "$primary_pinyin" stands for
  CodetableGlobal codetable;
  PinyinGlobalConfig pinyin;
  MixGlobal mix;
  EnglishGlobal english;
  QuickInputConfig quick_input;
  // Only kept so that old files still load; it has no effect and is written only when not
  // empty. Migration reports and drops leftover entries.
  std::vector<KeptValue> special_modes;
  std::vector<MixModeConfig> mix_modes = default_mix_modes();
  friend bool operator==(const SchemaConfig&, const SchemaConfig&) = default;
};

}  // namespace kavelune::config
