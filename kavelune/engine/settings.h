// kavelune/engine/settings.h: the configuration values the engines read, with the
// configuration's defaults. The service fills them from its configuration snapshot; the
// engines see nothing else of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavelune::engine {

// [schema.codetable.frequency]
struct CodetableFrequency {
  bool enabled = false;
  uint64_t protect_top_n = 0;
  uint64_t protect_top_n_len1 = 1;
  uint64_t protect_top_n_len2 = 1;
  uint64_t protect_top_n_len3 = 0;
  std::string strategy = "step";
  std::string promote_prefix = "all";
  double half_life = 0.0;
  friend bool operator==(const CodetableFrequency&, const CodetableFrequency&) = default;
};

// [schema.codetable]; field names match the scheme's [engine.codetable] options that replace them.
struct CodetableSettings {
  bool top_code_commit = false;
  bool clear_on_empty_max = false;
  bool auto_commit_at_full = false;
  uint64_t auto_commit_min_len = 0;
  bool punct_commit = false;
  bool show_code_hint = true;
  bool single_code_input = false;
  bool single_code_complete = false;
  bool z_key_repeat = false;
  std::string z_key_action;
  std::string input_chars;
  std::string leading_chars;
  uint64_t short_code_yield_level = 3;
  CodetableFrequency frequency;
  friend bool operator==(const CodetableSettings&, const CodetableSettings&) = default;
};

// [schema.mix]; copied for the mixed engine.
struct MixSettings {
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
  friend bool operator==(const MixSettings&, const MixSettings&) = default;
};

// [schema.pinyin.auto_learn]
struct AutoLearnSettings {
  bool enabled = false;
  uint64_t min_word_length = 0;
  uint64_t max_word_length = 0;
  uint64_t promote_count = 0;
  friend bool operator==(const AutoLearnSettings&, const AutoLearnSettings&) = default;
};

// The part of [schema.pinyin] read outside the pinyin engine; the pinyin build takes the rest
// from the configuration itself.
struct PinyinSettings {
  AutoLearnSettings auto_learn;
  friend bool operator==(const PinyinSettings&, const PinyinSettings&) = default;
};

// [input.temp_pinyin], as far as the manager reads it.
struct TempPinyinSettings {
  bool enabled = false;
  friend bool operator==(const TempPinyinSettings&, const TempPinyinSettings&) = default;
};

struct EngineSettings {
  // [schema]
  std::string active;
  std::vector<std::string> available;
  std::string primary_codetable;
  std::string primary_pinyin;
  CodetableSettings codetable;
  MixSettings mix;
  PinyinSettings pinyin;
  TempPinyinSettings temp_pinyin;
  // The folders of the data layout: the user data folder (its "schemas" wins over the
  // installation's; "schema_overrides" holds the override files) and the compiled-cache folder.
  std::optional<std::filesystem::path> user_data_dir;
  std::optional<std::filesystem::path> cache_dir;
  friend bool operator==(const EngineSettings&, const EngineSettings&) = default;
};

}  // namespace kavelune::engine
