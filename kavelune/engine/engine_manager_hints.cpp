// Code hints: the reverse code index of a scheme's own dictionaries, and the hints read from it.
#include "kavelune/base/log.h"
#include "kavelune/engine/code_hints.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/load_dictionary.h"
#include "kavelune/engine/log_targets.h"

namespace kavelune::engine {

std::optional<LoadedDictionary> EngineManager::built_dictionary(std::string_view id) const {
  std::lock_guard lock(built_dictionaries_mutex_);
  const auto it = built_dictionaries_.find(std::string(id));
  return it == built_dictionaries_.end() ? std::nullopt : it->second.lock();
}

CodeHintIndex EngineManager::build_code_hint_index(std::string_view id) const {
  if (!resource_dir_) return nullptr;
  // The engine's own dictionary, where its build loaded the one load_dictionary gives: reading
  // and fingerprinting the sources again cost the first hint some 15 ms on Wubi 86's table.
  std::optional<LoadedDictionary> dict = built_dictionary(id);
  if (!dict) {
    const auto schema = load(id);
    if (!schema) return nullptr;
    dict = load_dictionary(schema->dictionaries, *resource_dir_ / "schemas", user_data_dir_, hooks_.merged_pinyin);
  }
  if (!dict) return nullptr;
  LoadedHintIndex loaded = load_hint_index(*dict, id);
  log::info(kManagerTarget, "{} code-hint reverse index: {} ({} texts)", loaded.mapped ? "Mapped" : "Built", id,
            loaded.index->word_count());
  return std::move(loaded.index);
}

CodeHintIndex EngineManager::code_hint_index(std::string_view id) {
  const std::string primary = primary_codetable();
  return code_hints_.get(std::string(id), primary, [&] { return build_code_hint_index(id); });
}

std::shared_ptr<CodeHintAnswers> EngineManager::code_hint_answers(std::string_view id) {
  const std::string primary = primary_codetable();
  return code_hints_.answers(std::string(id), primary, [&] { return build_code_hint_index(id); });
}

std::string EngineManager::code_hint(std::string_view id, std::string_view text) {
  if (id.empty()) return {};
  return joined_codes(*code_hint_index(id), text);
}

std::string EngineManager::hint_codes(std::string_view text) {
  const std::string primary = primary_codetable();
  if (primary.empty()) return {};
  return longest_code(*code_hint_index(primary), text);
}

}  // namespace kavelune::engine
