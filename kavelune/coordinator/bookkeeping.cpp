// The bridge's key operation and the bookkeeping after every commit: usage statistics, the
// last commit's length and time, and the selection counts of the store.
#include "kavelune/base/log.h"
#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/punct_rules.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/stat_collector.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator {

namespace {

bool all_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// The first text of the actions that put text into the application.
const std::string* committed_text(const KeyAction& action) {
  if (auto* a = std::get_if<bridge::InsertText>(&action)) return &a->text;
  if (auto* a = std::get_if<bridge::InsertTextWithCursor>(&action)) return &a->text;
  if (auto* a = std::get_if<bridge::ReplaceBackward>(&action)) return &a->text;
  if (auto* a = std::get_if<bridge::CommitAndHoldComposition>(&action)) return &a->commit_text;
  if (auto* a = std::get_if<bridge::CommitThenDeferComposition>(&action)) return &a->commit_text;
  return nullptr;
}

}  // namespace

KeyAction Coordinator::on_key_event(const KeyEvent& event) {
  KeyTurn turn = begin_key(event);
  return answer_key(turn);
}

KeyAction Coordinator::answer_key(KeyTurn& turn) {
  // The bookkeeping after the road reads the snapshot the road read, and whether the road
  // counted the commit itself.
  KeyAction action = key_road(turn);

  const std::string* inserted = nullptr;
  if (auto* a = std::get_if<bridge::InsertText>(&action)) inserted = &a->text;
  if (auto* a = std::get_if<bridge::InsertTextWithCursor>(&action)) inserted = &a->text;
  if (inserted && !inserted->empty() && !turn.hold.commit_counted) {
    (void)count_commit(turn.cfg(), *inserted, 0, -1, all_ascii(*inserted) ? 2 : 0);
  }
  if (const std::string* text = committed_text(action)) {
    if (const uint64_t n = kavelune::utf16_length(*text)) {
      last_commit_client_.store(parts_.push ? parts_.push->active_token() : 0);
      last_commit_utf16_len_.store(n);
    }
  }
  if (inserted && !inserted->empty()) {
    {
      std::lock_guard lock(last_commit_mutex_);
      last_self_commit_time_ = std::chrono::steady_clock::now();
    }
    if (seams_.learning->auto_phrase_enabled()) seams_.learning->auto_phrase_commit(*inserted, turn.cfg());
  }
  // A key that only edits or passes ends a smart symbol's wait; the release of the key that
  // armed it (passed through like every release) does not.
  if (turn.ev.event_type == 0 &&
      (std::holds_alternative<bridge::UpdateComposition>(action) ||
       std::holds_alternative<bridge::PassThrough>(action) || std::holds_alternative<bridge::NotHandled>(action))) {
    seams_.smart_symbol->disarm();
  }
  {
    std::lock_guard lock(pairs_mutex_);
    if (!pairs_->rows.empty()) pairs_->stamp = std::chrono::steady_clock::now();
  }
  if (preedit_in_candidate_window()) {
    if (auto* a = std::get_if<bridge::InsertText>(&action); a && a->new_composition && !a->new_composition->empty()) {
      a->new_composition = " ";
    } else if (auto* u = std::get_if<bridge::UpdateComposition>(&action); u && !u->text.empty()) {
      *u = bridge::UpdateComposition{" ", 0};
    } else if (auto* d = std::get_if<bridge::CommitThenDeferComposition>(&action);
               d && !d->deferred_composition.empty()) {
      d->deferred_composition = " ";
    }
  }
  return action;
}

void Coordinator::record_commit_stats(const ConfigBundle& cfg, std::string_view text, uint32_t code_len,
                                      int32_t position, uint8_t slot) {
  // The caller holds the input mutex: a key's road, or an action made for a key, marks the key.
  if (count_commit(cfg, text, code_len, position, slot)) input_mutex_.hold().commit_counted = true;
}

bool Coordinator::count_commit(const ConfigBundle& cfg, std::string_view text, uint32_t code_len, int32_t position,
                               uint8_t slot) {
  if (text.empty() || !stats_) return false;
  if (!cfg.config.stats.enabled) return false;
  const store::CharCounts counts = store::classify_commit_text(text);
  store::CommitEvent event;
  event.schema = engines_->current_schema_id();
  event.at = local_now();
  event.chinese = counts.chinese;
  event.english = counts.english;
  event.punct = counts.punct;
  event.other = counts.other;
  event.code_len = code_len;
  event.cand_pos = position;
  event.source = slot;
  stats_->record_commit(event);
  return true;
}

void Coordinator::record_freq(std::optional<std::string_view> schema, std::string_view code, std::string_view text,
                              lexicon::CandidateSource source) {
  if (text.empty()) return;
  commit_history_->push(text);
  if (source == lexicon::CandidateSource::phrase || !parts_.store) return;
  const std::string id = schema ? std::string(*schema) : engines_->current_schema_id();
  if (!engines_->freq_rerank_settings(id).enabled) return;
  const auto storage = engines_->storage_schema_id_for_source(id, static_cast<uint8_t>(source));
  if (!storage) return;
  if (auto done = parts_.store->record_freq(*storage, code, text); !done) {
    log::warn(kLogTarget, "record_freq failed: {}", done.error().message);
  }
}

void Coordinator::record_host_commit_stats(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  if (!stats_) return;
  const auto cfg = config_snapshot();
  if (!cfg->config.stats.enabled || !cfg->config.stats.track_english) return;
  if (c1 == 0 && c2 == 0 && c3 == 0 && c4 == 0) return;
  store::CommitEvent event;
  event.schema = engines_->current_schema_id();
  event.at = local_now();
  event.english = c1;
  event.punct = c3;
  const uint64_t other = uint64_t{c2} + c4;
  event.other = other > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(other);
  event.cand_pos = -1;
  event.source = 8;
  stats_->record_commit(event);
}

}  // namespace kavelune::coordinator
