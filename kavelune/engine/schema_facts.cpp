// Small scheme facts the rest of the service asks: storage keys, settings in force, the
// temporary-pinyin scheme and spelling.
#include <system_error>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/codetable_settings.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/pinyin_scheme.h"
#include "kavelune/engine/schema_id.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/scheme/schema_queries.h"

namespace kavelune::engine {
namespace fs = std::filesystem;

bool is_pinyin_scheme(const scheme::Schema& schema) {
  return to_lower(schema.engine.type) != "english" && scheme::is_pinyin_schema(schema);
}

std::string EngineManager::storage_schema_id(std::string_view id) {
  return is_pinyin_scheme(id) ? std::string(kPinyinStorageKey) : std::string(id);
}

std::optional<std::string> EngineManager::storage_schema_id_for_source(std::string_view id, uint8_t source) {
  if (engine_type_of(id) == "mixed") {
    if (source == 1) {
      const auto primary = mixed_primary_schema(id);
      if (!primary) return std::nullopt;
      return storage_schema_id(*primary);
    }
    if (source == 2) return std::string(kPinyinStorageKey);
    return std::nullopt;
  }
  return storage_schema_id(id);
}

bool EngineManager::has_user_schema_file(std::string_view id) const {
  if (!user_data_dir_ || !is_valid_schema_id(id)) return false;
  // Asked of the entry itself: a link there is no file of the user's, on either build.
  return platform::entry_kind(*user_data_dir_ / "schemas" / (std::string(id) + ".schema.toml")) ==
         platform::EntryKind::File;
}

bool EngineManager::has_longer_code(std::string_view code) {
  const auto engine = current_engine();
  return engine && engine->has_longer_code(code);
}

CodetableSettings EngineManager::current_codetable_settings() {
  const std::string active = current_schema_id();
  const auto engine = current_engine();
  const bool mixed = engine && engine->kind() == EngineKind::mixed;
  // The kind of engine is part of the answer (a mixed one reads its primary scheme's).
  const std::string key = mixed ? active + "\n" : active;
  uint64_t generation = 0;
  {
    std::lock_guard lock(codetable_mutex_);
    if (const auto it = effective_codetable_.find(key); it != effective_codetable_.end()) return it->second;
    generation = effective_codetable_generation_;
  }
  CodetableSettings settings = codetable_settings_of(active, mixed, nullptr);
  std::lock_guard lock(codetable_mutex_);
  // Settings or a scheme replaced while this one was read: answer, but do not keep it.
  if (effective_codetable_generation_ == generation) effective_codetable_.insert_or_assign(key, settings);
  return settings;
}

CodetableSettings EngineManager::codetable_settings_of(const std::string& active, bool mixed,
                                                      const scheme::Schema* loaded) {
  CodetableSettings global;
  {
    std::lock_guard lock(codetable_mutex_);
    global = codetable_;
  }
  std::optional<scheme::Schema> read;
  if (!loaded && is_valid_schema_id(active)) {
    read = load(active);
    if (read) loaded = &*read;
  }
  if (mixed) {
    // The primary as the scheme's file names it, whatever type it gives (the engine is mixed).
    if (loaded && !loaded->engine.mixed.primary_schema.empty()) {
      const std::string primary = loaded->engine.mixed.primary_schema;
      if (!is_valid_schema_id(primary)) return global;
      return effective_codetable_settings(primary, resource_dir_, overrides_dir_, user_data_dir_, global);
    }
  }
  if (!is_valid_schema_id(active)) return global;
  return merged_codetable_settings(loaded, global);
}

std::optional<std::string> EngineManager::temp_pinyin_schema() {
  bool enabled = false;
  {
    std::lock_guard lock(temp_pinyin_mutex_);
    enabled = temp_pinyin_.enabled;
  }
  std::string primary;
  {
    std::lock_guard lock(primary_pinyin_mutex_);
    primary = primary_pinyin_;
  }
  const auto engine = current_engine();
  if (!engine || !enabled) return std::nullopt;
  if (engine->kind() != EngineKind::code_table && engine->kind() != EngineKind::mixed) return std::nullopt;
  std::string id = primary.empty() ? "pinyin" : primary;
  if (!engine_for(id)) return std::nullopt;
  return id;
}

AutoLearnSettings EngineManager::pinyin_commit_settings() const {
  std::lock_guard lock(pinyin_mutex_);
  return pinyin_.auto_learn;
}

std::optional<std::string> EngineManager::spell_with(std::string_view id, std::string_view text) {
  if (!engine_for(id)) return std::nullopt;
  const auto engine = cached_engine(id);
  if (!engine) return std::nullopt;
  return engine->spell(text);
}

std::string EngineManager::pinyin_of(std::string_view text) {
  std::string primary;
  {
    std::lock_guard lock(primary_pinyin_mutex_);
    primary = primary_pinyin_;
  }
  return spell_with(primary.empty() ? "pinyin" : primary, text).value_or("");
}

}  // namespace kavelune::engine
