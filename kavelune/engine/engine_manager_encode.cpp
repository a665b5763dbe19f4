// Word encoding: the single-character full-code table of a scheme and the code of one word.
#include "kavelune/base/log.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/load_dictionary.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/word_encoding.h"

namespace kavelune::engine {

std::shared_ptr<const SingleCharTable> EngineManager::build_single_char_table(std::string_view id) const {
  // Null covers three cases alike: no resource folder, a scheme that does not load, and
  // dictionaries that do not load.
  if (!resource_dir_) return nullptr;
  const auto schema = load(id);
  if (!schema) return nullptr;
  const auto dict = load_dictionary(schema->dictionaries, *resource_dir_ / "schemas", user_data_dir_, hooks_.merged_pinyin);
  if (!dict) return nullptr;
  // The scheme's own maximum code length goes along with each entry as the cap, so the table
  // depends on the scheme and not on its dictionaries alone.
  const size_t cap = schema->engine.codetable.max_code_length;
  auto table = std::make_shared<SingleCharTable>();
  const lexicon::SystemDict system("single-char", 0, *dict);
  system.for_each_entry([&](std::string_view code, std::string_view text, int32_t weight) {
    collect_single_char_code(code, text, weight, cap, *table);
  });
  log::info(kManagerTarget, "Built single-char full-code table: {} ({} chars, cap={})", id, table->size(), cap);
  return table;
}

std::shared_ptr<const SingleCharTable> EngineManager::single_char_table(std::string_view id) {
  return single_char_table_.get(std::string(id), [&] { return build_single_char_table(id); });
}

std::vector<scheme::EncoderRule> EngineManager::encoder_rules(std::string_view id) const {
  const auto schema = load(id);
  // A scheme that cannot be loaded and one without an encoder table give the same empty list, so a
  // caller cannot tell them apart here.
  if (!schema || !schema->encoder) return {};
  return schema->encoder->rules;
}

std::expected<std::string, WordEncodeError> EngineManager::encode_word(std::string_view id, std::string_view word) {
  const std::vector<scheme::EncoderRule> rules = encoder_rules(id);
  // The table is an argument, so it is fetched, and built if need be, even when the rule list is
  // empty.
  return encode_with_rules(rules, *single_char_table(id), word);
}

}  // namespace kavelune::engine
