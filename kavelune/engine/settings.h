// kavelune/engine/settings.h: the configuration values the engines read, with the
// configuration's defaults. The service fills them from its configuration snapshot; the
// engines see nothing else of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/config/config_schema.h"

namespace kavelune::config {
struct Config;
}
namespace kavelune::lexicon {
struct TextTest;
}

namespace kavelune::engine {

// The configuration's own records of [schema.codetable], [schema.mix] and
// [schema.pinyin.auto_learn]; the field names match the scheme's [engine.codetable] options
// that replace them.
using CodetableFrequency = config::CodetableFrequency;
using CodetableSettings = config::CodetableGlobal;
using MixSettings = config::MixGlobal;
using AutoLearnSettings = config::AutoLearnConfig;
using EnglishSettings = config::EnglishGlobal;

// [schema.pinyin] whole: the pinyin build reads its fuzzy, completion, grammar and double-pinyin
// parts, the scheme facts its auto-learn part, the re-ranking its frequency part.
using PinyinSettings = config::PinyinGlobalConfig;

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
  EnglishSettings english;
  // The folders of the data layout: the user data folder (its "schemas" wins over the
  // installation's; "schema_overrides" holds the override files) and the compiled-cache folder.
  std::optional<std::filesystem::path> user_data_dir;
  std::optional<std::filesystem::path> cache_dir;
  // The service's common-character test, answered once per entry of every code table built (not
  // a configuration value: a reload without one keeps the one before).
  std::shared_ptr<const lexicon::TextTest> table_texts;
  friend bool operator==(const EngineSettings&, const EngineSettings&) = default;
};

// What the engines read of a configuration; the folders stay unset (the caller's layout).
EngineSettings engine_settings_of(const config::Config& config);

}  // namespace kavelune::engine
