// kavelune/config/config_input.h: the `input` section of the configuration, the options of
// typing itself.
//
// Field names are the TOML keys and fields are declared in the order they are written. A
// default-constructed record is the record's default.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/config/config_enums.h"

namespace kavelune::config {

// [input.scope_relax]
struct ScopeRelaxConfig {
  bool page_end_key = true;
  std::string prefix = "\u00B7";
  friend bool operator==(const ScopeRelaxConfig&, const ScopeRelaxConfig&) = default;
};

// [input.default]: modes at activation.
struct InputDefaultConfig {
  bool remember_last_state = false;
  bool chinese_mode = false;
  bool full_width = false;
  bool chinese_punct = true;
  std::string state_scope = "global";  // "global", "app"
  friend bool operator==(const InputDefaultConfig&, const InputDefaultConfig&) = default;
};

// [input.punct]
struct PunctConfig {
  bool follow_mode = false;
  bool smart_after_digit = true;
  std::string smart_list = ".,:";  // one text whose characters form the set
  bool custom_enabled = false;
  // Typed punctuation (the quotes as "\"1", "\"2", "'1", "'2") to the texts it can produce.
  // Kept ordered so that every export of the same configuration is the same text.
  std::map<std::string, std::vector<std::string>> custom_mappings;
  friend bool operator==(const PunctConfig&, const PunctConfig&) = default;
};

// [input.symbol]
struct SymbolConfig {
  bool smart_mode = false;
  int32_t smart_timeout_ms = 500;
  std::string smart_chars =
      "\u3002\uFF0C\uFF1F\uFF01\uFF1A\uFF1B\u3001\uFF5E\uFFE5\u00B7\u2026\u2026\u2014\u2014";
  SmartMethod smart_method = SmartMethod::delete_replace;
  bool english_punct_mode = false;
  bool english_mode = false;
  std::string english_chars = ".,?!:;";
  friend bool operator==(const SymbolConfig&, const SymbolConfig&) = default;
};

// The nine default Chinese pairs, each the opening and the closing character.
std::vector<std::string> default_chinese_pairs();
// "()", "[]", "{}", two double quotes, two single quotes.
std::vector<std::string> default_english_pairs();

// [input.auto_pair]
struct AutoPairConfig {
  bool chinese = true;
  bool english = true;
  std::vector<std::string> chinese_pairs = default_chinese_pairs();
  std::vector<std::string> english_pairs = default_english_pairs();
  std::vector<std::string> jump_out_keys = {"right_symbol"};
  uint32_t state_ttl_secs = 120;
  friend bool operator==(const AutoPairConfig&, const AutoPairConfig&) = default;
};

// [input.temp_english]
struct TempEnglishConfig {
  bool enabled = true;
  bool show_candidates = true;
  std::string shift_behavior = "temp_english";  // "temp_english", "direct_commit"
  std::vector<std::string> trigger_keys;
  bool allow_symbols = false;
  std::string symbol_chars = "0123456789+-_.@#/";
  bool space_as_input = false;
  CandidateLayout candidate_layout = CandidateLayout::follow;
  std::optional<std::string> comment_template_vertical;
  std::optional<std::string> comment_template_horizontal;
  bool case_variants = true;
  friend bool operator==(const TempEnglishConfig&, const TempEnglishConfig&) = default;
};

// [input.capslock]
struct CapslockConfig {
  bool cancel_on_mode_switch = false;
  friend bool operator==(const CapslockConfig&, const CapslockConfig&) = default;
};

// [input.temp_pinyin]
struct TempPinyinConfig {
  bool enabled = true;
  std::vector<std::string> trigger_keys = {"backtick"};
  std::string hotkey;  // a hotkey string
  CandidateLayout candidate_layout = CandidateLayout::follow;
  std::optional<std::string> comment_template_vertical;
  std::optional<std::string> comment_template_horizontal;
  friend bool operator==(const TempPinyinConfig&, const TempPinyinConfig&) = default;
};

// "www.", "http", "https", "ftp.", "bbs."
std::vector<std::string> default_url_prefixes();

// [input.url]
struct UrlConfig {
  bool enabled = false;
  std::vector<std::string> prefixes = default_url_prefixes();
  CandidateLayout candidate_layout = CandidateLayout::follow;
  std::optional<std::string> comment_template_vertical;
  std::optional<std::string> comment_template_horizontal;
  friend bool operator==(const UrlConfig&, const UrlConfig&) = default;
};

// [input.add_word]
struct AddWordConfig {
  CandidateLayout candidate_layout = CandidateLayout::vertical;
  friend bool operator==(const AddWordConfig&, const AddWordConfig&) = default;
};

// [input.s2t]
struct S2TConfig {
  bool enabled = false;
  std::string variant = "s2t";
  friend bool operator==(const S2TConfig&, const S2TConfig&) = default;
};

// [input.cmdbar]
struct CmdbarConfig {
  bool enabled = false;
  std::string candidate_prefix = "\u26A1";
  friend bool operator==(const CmdbarConfig&, const CmdbarConfig&) = default;
};

// [input.phrase]
struct PhraseConfig {
  uint64_t min_prefix = 2;
  friend bool operator==(const PhraseConfig&, const PhraseConfig&) = default;
};

// [input.association]: association after commit.
struct AssociationConfig {
  std::string kind = "off";       // "off", "word", "smart"
  std::string mode = "one_shot";  // "one_shot", "continuous"
  uint64_t max_count = 9;
  bool space_commits = true;
  uint64_t hide_after_ms = 5000;
  std::string hint = "\u8054\u60F3\u8F93\u5165";  // 联想输入
  bool history = true;
  bool bigram = true;
  bool prefix = true;
  bool punct = false;
  friend bool operator==(const AssociationConfig&, const AssociationConfig&) = default;
};

// [input]
struct InputConfig {
  std::string filter_mode = "smart";
  ScopeRelaxConfig scope_relax;
  std::string enter_behavior = "commit";           // "commit"; the key handling knows "clear"
  std::string space_on_empty_behavior = "commit";  // the same
  std::string numpad_behavior = "direct";          // "direct", "follow_main"
  InputDefaultConfig default_;                     // key "default"
  PunctConfig punct;
  SymbolConfig symbol;
  AutoPairConfig auto_pair;
  TempEnglishConfig temp_english;
  CapslockConfig capslock;
  TempPinyinConfig temp_pinyin;
  UrlConfig url;
  AddWordConfig add_word;
  S2TConfig s2t;
  CmdbarConfig cmdbar;
  PhraseConfig phrase;
  TopCommitMode top_commit_mode = TopCommitMode::direct_commit;
  AssociationConfig association;
  friend bool operator==(const InputConfig&, const InputConfig&) = default;
};

}  // namespace kavelune::config
