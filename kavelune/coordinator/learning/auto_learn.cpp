// Automatic word learning: a composition committed in several steps is learned as one
// temporary word, and temporary words chosen again count towards their promotion.
#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/learning/learning_feature.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::learning {

bool text_in_entries(const std::vector<lexicon::WordEntry>& entries, std::string_view text) {
  return std::any_of(entries.begin(), entries.end(), [&](const lexicon::WordEntry& e) { return e.word == text; });
}

std::optional<std::string> kept_under(store::Store& store, bool user, std::string_view storage, std::string_view code,
                                      std::string_view word) {
  auto entries = lexicon::read_spellings(store.code_spellings(storage), code, false, [&](std::string_view spelling) {
    return user ? store.lookup_user_words(storage, spelling) : store.lookup_temp_words(storage, spelling);
  });
  if (!entries) return std::nullopt;
  // The code as given first: older data may keep the word under both.
  std::optional<std::string> found;
  for (lexicon::WordEntry& e : *entries) {
    if (e.word != word) continue;
    if (e.code == code) return std::move(e.code);
    if (!found) found = std::move(e.code);
  }
  return found;
}

std::optional<uint32_t> learn_temp_word(store::Store& store, std::string_view storage, std::string_view code,
                                        std::string_view word, uint64_t mask, uint64_t threshold,
                                        std::string_view what) {
  auto learned = store.learn_and_promote_temp_word(storage, code, word, kLearnedWeight, mask, threshold);
  if (!learned) {
    log::warn(kLogTarget, "{}: {}", what, learned.error().message);
    return std::nullopt;
  }
  if (learned->promoted) log::debug(kLogTarget, "temp word promoted: chars={} (count={})", utf8_code_point_count(word), learned->count);
  return learned->count;
}

std::optional<std::string> LearningFeature::auto_learn(const InputState& s, const Candidate& chosen) {
  const std::vector<CommitSegment>& segments = s.mode_list;
  // The pinyin engine's own sentence for the whole input may be learned in one step.
  const bool single_step = chosen.sentence && chosen.synthesized;
  if (segments.size() < 2 && !(segments.size() == 1 && single_step)) return std::nullopt;
  engine::EngineManager& engines = core_.engines();
  if (engines.current_engine_kind() == static_cast<uint8_t>(engine::EngineKind::code_table)) return std::nullopt;
  const engine::AutoLearnSettings settings = engines.pinyin_commit_settings();
  if (!settings.enabled) return std::nullopt;

  size_t first = 0;
  if (settings.max_word_length > 0) {
    size_t chars = 0;
    first = segments.size();
    while (first > 0) {
      const size_t n = utf8_code_point_count(segments[first - 1].text);
      if (chars + n > settings.max_word_length) break;
      chars += n;
      --first;
    }
    if (first == segments.size()) return std::nullopt;
  }
  const size_t chosen_count = segments.size() - first;
  if (chosen_count < 2 && segments.size() != 1) return std::nullopt;

  std::string word, code;
  uint64_t mask = 0;
  bool mask_known = true;
  for (size_t i = first; i < segments.size(); ++i) {
    const CommitSegment& seg = segments[i];
    const size_t offset = code.size();
    word += seg.text;
    code += seg.code;
    if (seg.syllable_mask == 0 || offset >= 64 || code.size() > 64) mask_known = false;
    if (mask_known) mask |= seg.syllable_mask << offset;
  }
  if (!mask_known) mask = 0;
  const uint64_t min_chars = settings.min_word_length == 0 ? 2 : settings.min_word_length;
  if (utf8_code_point_count(word) < min_chars || code.empty()) return std::nullopt;
  store::Store* store = CoreAccess::store(core_);
  if (!store) return std::nullopt;

  const std::string active = engines.current_schema_id();
  std::optional<std::string> storage;
  if (engines.engine_type_of(active) == "mixed") {
    const uint8_t source = segments[first].source;
    for (size_t i = first; i < segments.size(); ++i) {
      if (segments[i].source != source) return std::nullopt;
    }
    if (source == static_cast<uint8_t>(lexicon::CandidateSource::code_table)) return std::nullopt;
    storage = engines.storage_schema_id_for_source(active, source);
  } else {
    storage = engines.storage_schema_id(active);
  }
  if (!storage) return std::nullopt;
  // A word typed with the other spelling of its ü is the same word: it is known, or it counts
  // towards the temporary word it already is, under the code that word is kept with.
  if (kept_under(*store, true, *storage, code, word)) {
    log::debug(kLogTarget, "auto-learn: 用户词库已有 chars={}，跳过", utf8_code_point_count(word));
    return std::nullopt;
  }
  const std::string kept = kept_under(*store, false, *storage, code, word).value_or(code);
  const auto count =
      learn_temp_word(*store, *storage, kept, word, mask, settings.promote_count, "learn_temp_word failed");
  if (!count) return std::nullopt;
  log::debug(kLogTarget, "auto-learned phrase: chars={} segments={} (count={})", utf8_code_point_count(word), chosen_count, *count);
  evict(*storage);
  // As composed, also where the word is kept under its other spelling: the caller compares it
  // with the chosen candidate's code, so that one choice is not counted twice.
  return code;
}

void LearningFeature::evict(std::string_view storage) {
  store::Store* store = CoreAccess::store(core_);
  if (!store) return;
  const uint64_t limit = core_.engines().current_codetable_settings().auto_phrase.temp_max_entries;
  store::evict_temp_words(evictions_, limit, *store, storage);
}

void LearningFeature::bump_temp_word(const Candidate& c, std::string_view code) {
  store::Store* store = CoreAccess::store(core_);
  if (!store || c.text.empty() || code.empty()) return;
  engine::EngineManager& engines = core_.engines();
  const auto storage = engines.storage_schema_id_for_source(engines.current_schema_id(), static_cast<uint8_t>(c.source));
  if (!storage) return;
  // Only a record the store can read counts as a temporary word; a damaged one is not bumped.
  const auto kept = kept_under(*store, false, *storage, code, c.text);
  if (!kept) return;
  const uint64_t threshold = engines.current_is_pinyin()
                                 ? engines.pinyin_commit_settings().promote_count
                                 : engines.current_codetable_settings().auto_phrase.promote_count;
  auto bumped = store->learn_and_promote_temp_word(*storage, *kept, c.text, kLearnedWeight, c.syllable_mask, threshold);
  if (bumped && bumped->promoted) {
    log::debug(kLogTarget, "temp word promoted: chars={} (count={})", utf8_code_point_count(c.text), bumped->count);
  }
}

}  // namespace kavelune::coordinator::learning
