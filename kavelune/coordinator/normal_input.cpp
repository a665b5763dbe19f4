// Normal-mode input: one typed character joins the composition, a finished code is committed
// when the engine splits the input, and the candidates are refreshed once per key.
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {

using lexicon::CandidateSource;

namespace {

size_t fetch_limit_for(uint8_t kind, size_t chars) {
  if (kind != static_cast<uint8_t>(engine::EngineKind::code_table)) return 300;
  if (chars <= 1) return 100;
  if (chars == 2) return 300;
  return 1000;
}

}  // namespace

KeyAction Coordinator::input_char(InputState& s, char32_t code, char32_t typed, const ConfigBundle& cfg) {
  const std::string old_code = s.composition;
  std::optional<Candidate> old_top;
  if (!s.candidates.empty()) {
    const Candidate& top = s.candidates.front();
    if (top.source == CandidateSource::code_table || is_command(top)) old_top = top;
  }
  if (!equals_ignoring_ascii_case(s.raw_input, s.composition)) s.raw_input.clear();
  s.cursor = std::min(s.cursor, s.composition.size());
  s.cursor = utf8_char_start(s.composition, s.cursor);
  PreeditCursor{s.composition, s.cursor, &s.raw_input}.insert_char(code, typed);

  if (const auto engine = engines_->current_engine()) {
    if (auto split = engine->top_code_split(s.composition)) {
      const auto& [commit, remainder] = *split;
      const std::string code_part = s.composition.substr(0, s.composition.size() - remainder.size());
      if (code_part != old_code) {
        if (!commit.empty()) return commit_and_continue(s, code_part, commit, remainder, CandidateSource::code_table, cfg);
      } else if (old_top) {
        // The new key began a new code: what led the list before the key is committed. A
        // command is not the user's pick: only the text it shows is committed, an action never runs.
        if (!is_command(*old_top)) return commit_and_continue(s, code_part, old_top->text, remainder, old_top->source, cfg);
        if (auto text = seams_.phrases->command_text(*old_top, code_part); text && !text->empty()) {
          return commit_and_continue(s, code_part, *text, remainder, old_top->source, cfg);
        }
      }
    }
  }
  return finish_input(s, refresh_candidates(s, cfg), cfg);
}

KeyAction Coordinator::finish_input(InputState& s, RefreshOutcome outcome, const ConfigBundle& cfg) {
  if (std::holds_alternative<RefreshNone>(outcome)) {
    const uint32_t caret = preedit_caret_utf16(s.mode_text, s.composition, display_form(s, cfg), s.cursor);
    notify_ui_update(s);
    return bridge::UpdateComposition{s.preedit, caret};
  }
  if (auto* commit = std::get_if<RefreshAutoCommit>(&outcome)) {
    std::string record_code = s.composition;
    CandidateSource source = CandidateSource::system_word;
    if (!s.candidates.empty()) {
      record_code = commit_text_of(s.composition, s.candidates.front());
      source = s.candidates.front().source;
    }
    std::string text = take_commit_text(s, commit->text, std::nullopt, source, record_code, cfg);
    hide_candidates_now(s);
    return bridge::InsertText{std::move(text), std::nullopt, false, true, false};
  }
  if (auto* run = std::get_if<RefreshRunCommand>(&outcome)) return run_command_candidate(s, run->candidate);
  s.composition.clear();
  s.candidates.clear();
  hide_candidates_now(s);
  return bridge::ClearComposition{};
}

RefreshOutcome Coordinator::refresh_candidates(InputState& s, const ConfigBundle& cfg) {
  s.candidates.clear();
  s.preedit = s.composition;
  s.preedit_a.clear();
  s.preedit_b.clear();
  s.preedit_c.clear();
  s.preedit_d.clear();
  if (s.composition.empty()) {
    s.more_available = false;
    s.queried_code.clear();
    s.preedit = s.mode_text;
    return RefreshNone{};
  }
  const size_t limit = fetch_limit_for(engines_->current_engine_kind(), utf8_char_count(s.composition));
  QueryResult result = query_candidates(s, limit);

  if (s.composition.size() == 1 && s.composition[0] >= 'a' && s.composition[0] <= 'z' && s.composition == "z") {
    const uint8_t kind = engines_->current_engine_kind();
    const bool code_table_like = kind == static_cast<uint8_t>(engine::EngineKind::code_table) ||
                                 kind == static_cast<uint8_t>(engine::EngineKind::mixed);
    if (code_table_like && scheme_facts()->codetable.z_key_repeat) {
      const auto history = commit_history_->snapshot();
      if (!history.empty()) {
        Candidate repeat;
        repeat.text = history.front();
        s.candidates.insert(s.candidates.begin(), std::move(repeat));
      }
    }
  }

  s.queried_code = s.composition;
  s.fetch_limit = limit;
  s.more_available = result.cut_at_limit;
  s.highlight = 0;
  s.page = 0;
  hover_.store(-1);
  rebuild_preedit(s, cfg);
  return std::move(result.outcome);
}

std::string Coordinator::take_commit_text(InputState& s, std::string_view text,
                                          std::optional<std::string_view> override_text, CandidateSource source,
                                          std::string_view record_code, const ConfigBundle& cfg) {
  record_freq(std::nullopt, record_code, text, source);
  std::string out = override_text ? std::string(*override_text) : convert_s2t_if(s.s2t, text);
  if (source == CandidateSource::english && english_schema_active(cfg)) out += ' ';
  s.composition.clear();
  s.preedit.clear();
  s.candidates.clear();
  s.highlight = 0;
  s.page = 0;
  hover_.store(-1);
  return out;
}

KeyAction Coordinator::commit_and_continue(InputState& s, std::string_view code, std::string_view commit_text,
                                           std::string_view remainder, CandidateSource source, const ConfigBundle& cfg) {
  if (!commit_text.empty()) {
    record_freq(std::nullopt, code, commit_text, source);
    record_commit_stats(cfg, commit_text, static_cast<uint32_t>(code.size()), 0, 0);
  }
  std::string commit = convert_s2t_if(s.s2t, commit_text);
  s.composition = std::string(remainder);
  retain_raw_suffix(remainder, s.raw_input);
  s.cursor = s.composition.size();
  (void)refresh_candidates(s, cfg);
  const std::string preedit = s.preedit;
  reset_transient_ui_state();
  notify_ui_update(s);
  if (remainder.empty()) return bridge::InsertText{std::move(commit), std::nullopt, false, true, false};
  if (cfg.config.input.top_commit_mode == config::TopCommitMode::direct_commit) {
    return bridge::CommitThenDeferComposition{std::move(commit), preedit, 150};
  }
  return bridge::InsertText{std::move(commit), preedit, false, true, true};
}

KeyAction Coordinator::run_command_candidate(InputState& s, const Candidate& c) {
  const Candidate command = c;
  std::string argument = command.command_input.empty() ? s.composition : command.command_input.str();
  reset_normal_state(s);
  hide_candidates_now(s);
  seams_.phrases->run_command(command, argument);
  return bridge::ClearComposition{};
}

}  // namespace kavelune::coordinator
