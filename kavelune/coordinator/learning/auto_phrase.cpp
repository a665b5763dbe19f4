// Automatic phrases: Han characters committed one at a time in a code-table scheme are
// collected into a run, and a finished run of the right length is learned as a temporary word.
#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/learning/learning_feature.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::learning {

bool is_han(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2EBEF) || (c >= 0x30000 && c <= 0x323AF);
}

bool all_han(std::u32string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_han);
}

std::optional<std::vector<char32_t>> auto_phrase_push(AutoPhraseRun& run, std::string_view text,
                                                      std::chrono::steady_clock::time_point now,
                                                      std::chrono::milliseconds idle_timeout) {
  const std::u32string chars = decode_utf8(text);
  std::optional<std::vector<char32_t>> finished;
  if (chars.size() == 1) {
    // A clock that went backwards counts as no time.
    if (run.last && now > *run.last && now - *run.last > idle_timeout) {
      if (!run.chars.empty()) finished = std::move(run.chars);
      run.chars.clear();
    }
    run.chars.push_back(chars[0]);
    run.last = now;
    return finished;
  }
  run.last.reset();
  if (!run.chars.empty()) finished = std::move(run.chars);
  run.chars.clear();
  return finished;
}

bool LearningFeature::auto_phrase_enabled() {
  engine::EngineManager& engines = core_.engines();
  if (engines.current_engine_kind() == static_cast<uint8_t>(engine::EngineKind::pinyin)) return false;
  return engines.current_codetable_settings().auto_phrase.enabled;
}

void LearningFeature::auto_phrase_commit(std::string_view text, const ConfigBundle& cfg) {
  const uint32_t configured = cfg.config.schema.codetable.auto_phrase.idle_timeout_ms;
  const std::chrono::milliseconds idle(configured == 0 ? 5000 : configured);
  const bool han = all_han(decode_utf8(text));
  const auto now = CoreAccess::now(core_);
  std::optional<std::vector<char32_t>> finished;
  {
    std::lock_guard lock(run_mutex_);
    if (han) {
      finished = auto_phrase_push(run_, text, now, idle);
    } else {
      run_.last.reset();
      if (!run_.chars.empty()) finished = std::move(run_.chars);
      run_.chars.clear();
    }
  }
  if (!finished || finished->empty()) return;
  log::debug(kLogTarget, "auto-phrase: 终止信号 {} → flush {} 字", han ? "多字词上屏" : "非汉字上屏", finished->size());
  auto_phrase_flush(*finished);
}

void LearningFeature::auto_phrase_terminate(std::string_view reason) {
  if (!auto_phrase_enabled()) return;
  std::vector<char32_t> chars;
  {
    std::lock_guard lock(run_mutex_);
    run_.last.reset();
    chars = std::move(run_.chars);
    run_.chars.clear();
  }
  if (chars.empty()) return;
  log::debug(kLogTarget, "auto-phrase: 终止信号 {} → flush {} 字", reason, chars.size());
  auto_phrase_flush(chars);
}

void LearningFeature::auto_phrase_flush(const std::vector<char32_t>& chars) {
  engine::EngineManager& engines = core_.engines();
  const config::AutoPhraseConfig settings = engines.current_codetable_settings().auto_phrase;
  const uint64_t min_len = settings.min_phrase_len == 0 ? 2 : settings.min_phrase_len;
  const uint64_t max_len = settings.max_phrase_len == 0 ? 5 : settings.max_phrase_len;
  if (chars.size() < min_len || chars.size() > max_len) return;
  const std::string word = encode_utf8(std::u32string(chars.begin(), chars.end()));

  const std::string active = engines.current_schema_id();
  std::string target = active;
  if (engines.engine_type_of(active) == "mixed") {
    const auto primary = engines.mixed_primary_schema(active);
    if (!primary) {
      log::debug(kLogTarget, "auto-phrase: 混输方案主码表缺失，跳过造词");
      return;
    }
    target = *primary;
  }
  auto code = engines.encode_word(target, word);
  if (!code) {
    log::debug(kLogTarget, "auto-phrase: 取码失败，整词作废（chars={}）: {}", chars.size(), code.error().message());
    return;
  }
  const std::string hint = engines.code_hint(target, word);
  for (size_t at = 0; at <= hint.size();) {
    size_t end = hint.find('/', at);
    if (end == std::string::npos) end = hint.size();
    if (std::string_view(hint).substr(at, end - at) == *code) {
      log::debug(kLogTarget, "auto-phrase: 系统词库已有 chars={}，跳过", chars.size());
      return;
    }
    at = end + 1;
  }
  store::Store* store = CoreAccess::store(core_);
  if (!store) return;
  const auto storage = engines.storage_schema_id_for_source(active, static_cast<uint8_t>(lexicon::CandidateSource::code_table));
  if (!storage) {
    log::debug(kLogTarget, "auto-phrase: 无法归属入库方案，跳过造词");
    return;
  }
  if (auto users = store->lookup_user_words(*storage, *code); users && text_in_entries(*users, word)) {
    log::debug(kLogTarget, "auto-phrase: 用户词库已有 chars={}，跳过", chars.size());
    return;
  }
  const auto count = learn_temp_word(*store, *storage, *code, word, 0, settings.promote_count, "auto-phrase: 写临时词库失败");
  if (!count) return;
  log::debug(kLogTarget, "auto-phrase: 已造词 chars={} (count={})", chars.size(), *count);
  evict(*storage);
}

}  // namespace kavelune::coordinator::learning
