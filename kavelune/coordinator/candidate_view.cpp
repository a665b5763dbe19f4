// The candidate view: after every change of the input state the window is either hidden or
// sent one view of the current page, built from the state and one configuration snapshot.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/comments.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/mode_presentation.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/lexicon/s2t.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator {

namespace {

// The first `n` characters of `text`, in bytes.
size_t prefix_bytes(std::string_view text, size_t n) {
  size_t i = 0;
  while (i < text.size() && n > 0) {
    i += code_point_at(text, i).length;
    --n;
  }
  return i;
}

// Whether a character of the text is U+3400 (the first of CJK Extension A) or above: rows with
// one get the hint scheme's codes (full-width forms and emoji ask too); rows of Latin letters,
// kana and CJK punctuation never do.
bool has_char_from_cjk_ext_a(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // From this lead byte on a character is U+4000 or above, or no UTF-8 and read as U+FFFD:
    // either counts, without decoding (nearly every Chinese row ends here at its first byte).
    if (static_cast<unsigned char>(text[i]) >= 0xE4) return true;
    const auto cp = code_point_at(text, i);
    if (cp.value >= 0x3400) return true;
    i += cp.length;
  }
  return false;
}

}  // namespace

std::shared_ptr<const Coordinator::SchemeFacts> Coordinator::scheme_facts() {
  const auto engine = engines_->current_engine();
  const std::string id = engines_->current_schema_id();
  {
    std::lock_guard lock(facts_mutex_);
    if (facts_ && engine && facts_->id == id && facts_->engine.lock() == engine) return facts_;
  }
  // Once per active engine, from the manager's caches: the engine's build read the scheme file
  // for them, and no key reads it.
  auto facts = std::make_shared<SchemeFacts>();
  facts->id = id;
  facts->engine = engine;
  facts->codetable = engines_->current_codetable_settings();
  facts->hint_scheme = engines_->hint_codetable_schema();
  facts->secondary_schema = engines_->mixed_secondary_schema(id);
  std::lock_guard lock(facts_mutex_);
  facts_ = facts;
  return facts;
}

size_t Coordinator::page_size(const InputState& s, const ConfigBundle& cfg) const {
  const auto& cand = cfg.config.ui.candidate;
  uint64_t size = cand.per_page;
  if (s.exclusive_mode != ExclusiveMode::None && cand.per_page_extended != 0) size = cand.per_page_extended;
  if (const uint32_t fit = page_fit_.load(); fit != 0) size = std::min<uint64_t>(size, fit);
  return std::max<uint64_t>(size, 1);
}

std::pair<size_t, size_t> Coordinator::page_range(const InputState& s, const ConfigBundle& cfg) const {
  const uint64_t size = page_size(s, cfg);
  const size_t start = std::min<size_t>(size * s.page, s.candidates.size());
  return {start, std::min<size_t>(start + size, s.candidates.size())};
}

size_t Coordinator::page_count(const InputState& s, const ConfigBundle& cfg) const {
  const uint64_t size = page_size(s, cfg);
  return std::max<size_t>(1, (s.candidates.size() + size - 1) / size);
}

std::string Coordinator::convert_s2t_if(bool convert, std::string_view text) const {
  if (!convert) return std::string(text);
  std::shared_ptr<const lexicon::S2tConverter> s2t;
  {
    std::lock_guard lock(resources_->s2t_mutex);
    s2t = resources_->s2t;
  }
  return s2t ? s2t->convert(text) : std::string(text);
}

std::string Coordinator::candidate_output_text(const InputState& s, const Candidate& c) const {
  if (c.output_text) return *c.output_text;
  return convert_s2t_if(s.s2t, c.text);
}

std::string candidate_commit_text(std::string_view typed, const Candidate& c, bool input_scope) {
  if (c.source == lexicon::CandidateSource::code_table ||
      (c.source == lexicon::CandidateSource::english && input_scope) || c.code.empty()) {
    return std::string(typed);
  }
  return c.code;
}

std::string Coordinator::commit_text_of(std::string_view typed, const Candidate& c) {
  const bool input_scope = engines_->freq_rerank_settings(engines_->current_schema_id()).code_scope_input;
  return candidate_commit_text(typed, c, input_scope);
}

Coordinator::PlacedCaret Coordinator::place_caret(int32_t x, int32_t y, int32_t height) {
  std::lock_guard lock(caret_mutex_);
  if (std::abs(x) <= 31999 && std::abs(y) <= 31999 && height > 0 && !(x == 0 && y == 0)) {
    last_good_x_ = x;
    last_good_y_ = y;
    last_good_height_ = height;
    return {x, y, height, true};
  }
  if (last_good_height_ >= 1) return {last_good_x_, last_good_y_, last_good_height_, true};
  return {x, y, height, false};
}

void Coordinator::sync_vertical_layout(const InputState& s, const ConfigBundle& cfg) {
  const bool vertical = is_vertical_layout(cfg.config, vertical_.load(), mode_view(s));
  std::lock_guard lock(vertical_sent_mutex_);
  if (coordinator::sync_vertical_layout(vertical_sent_, vertical)) ui(s).set_candidate_vertical(vertical);
}

void Coordinator::notify_ui_update(const InputState&) { input_mutex_.hold().view_dirty = true; }

void Coordinator::flush_view(InputHold& hold) {
  if (!hold.view_dirty) return;
  hold.view_dirty = false;
  send_view(input_, hold.config);
}

UiSink& Coordinator::ui(const InputState&) {
  flush_view(input_mutex_.hold());
  return *ui_;
}

void Coordinator::send_view(const InputState& s, const std::shared_ptr<const ConfigBundle>& cfg) {
  resources_->hook_composing.store(s.exclusive_mode != ExclusiveMode::None || has_pending_input(s));
  std::optional<std::string> label;
  if (s.candidates.empty()) label = exclusive_mode_label(cfg->config, *engines_, mode_view(s));
  if ((s.candidates.empty() && s.composition.empty() && (!label || label->empty())) || hide_window_.load()) {
    hover_.store(-1);
    ui(s).hide_candidates();
    reset_transient_ui_state();
    return;
  }
  sync_vertical_layout(s, *cfg);
  if (first_show_waits(s.candidates.empty() && s.composition.empty(), *cfg)) return;

  const auto started = std::chrono::steady_clock::now();
  const auto [start, end] = page_range(s, *cfg);
  const config::Config& c = cfg->config;

  std::string hint_scheme;
  if (c.ui.tooltip.code_enabled) hint_scheme = scheme_facts()->hint_scheme;
  // The head of every row's hint: "[编码]", or "[编码(<scheme>)]" for another scheme's codes.
  std::string hint_head = "[编码";
  if (!hint_scheme.empty() && hint_scheme != engines_->current_schema_id()) {
    std::string name = engines_->schema_name(hint_scheme);
    hint_head.append("(").append(name.empty() ? hint_scheme : name).append(")");
  }
  hint_head += "]\n";

  CandidateView view;
  view.preedit = s.preedit;
  if (label) view.mode_label = *label;
  std::vector<std::string> labels;
  for (char32_t ch : decode_utf8(c.ui.candidate.index_labels)) append_utf8(labels.emplace_back(), ch);
  if (labels.empty()) {
    std::lock_guard lock(resources_->theme_labels_mutex);
    labels = resources_->theme_labels;
  }
  CommentRows comments(*this, *cfg, s, vertical_.load());
  std::shared_ptr<engine::CodeHintAnswers> hint_answers;
  view.rows.reserve(end - start);
  for (size_t i = start; i < end; ++i) {
    const Candidate& cand = s.candidates[i];
    CandidateRow row;
    row.text = convert_s2t_if(s.s2t, cand.text);
    const uint64_t max_chars = c.ui.candidate.max_chars;
    if (max_chars != 0 && utf8_char_count(row.text) > max_chars) {
      row.text = row.text.substr(0, prefix_bytes(row.text, max_chars)) + "…";
    }
    if (!hint_scheme.empty() && has_char_from_cjk_ext_a(row.text)) {
      // One index for the page: every row would ask the manager's cache again. Its answers
      // outlive the view: the next key shows mostly the same texts.
      if (!hint_answers) hint_answers = engines_->code_hint_answers(hint_scheme);
      const std::string hint = hint_answers->joined(cand.text);
      if (!hint.empty()) {
        row.tooltip.reserve(hint_head.size() + hint.size());
        row.tooltip.append(hint_head).append(hint);
      }
    }
    if (is_command(cand)) {
      // A command's actions are visible before it is picked, whoever wrote it.
      if (std::string actions = seams_.phrases->command_actions(cand); !actions.empty()) row.tooltip = std::move(actions);
    }
    if (is_command(cand) && !c.input.cmdbar.candidate_prefix.empty()) {
      row.text = c.input.cmdbar.candidate_prefix + row.text;
    } else if (has_mark(cand, Mark::demoted) && !c.input.scope_relax.prefix.empty()) {
      row.text = c.input.scope_relax.prefix + row.text;
    }
    const size_t n = i - start;
    if (n < labels.size()) {
      row.label = labels[n];
    } else {
      row.label = std::to_string(n + 1);
    }
    row.code = cand.code;
    row.comment = comments.of(cand);
    view.rows.push_back(std::move(row));
  }

  view.page_count = static_cast<uint32_t>(page_count(s, *cfg));
  view.page = static_cast<uint32_t>(s.page + 1);
  view.selected = view.rows.empty() ? 0 : static_cast<uint32_t>(std::min(s.highlight, view.rows.size() - 1));
  const int32_t hover = hover_.load();
  const bool row_or_pager =
      hover >= view::kPagerPrevId || (hover >= 0 && static_cast<size_t>(hover) < view.rows.size());
  view.hover = (hover == -1 || row_or_pager) ? hover : -1;
  const PlacedCaret caret = place_caret(s.caret.x, s.caret.y, s.caret.height);
  view.caret_x = caret.x;
  view.caret_y = caret.y;
  view.caret_height = caret.height;
  view.caret_valid = caret.valid;
  view.custom_x = c.ui.candidate.custom_x;
  view.custom_y = c.ui.candidate.custom_y;
  view.fixed_position = equals_ignoring_ascii_case(c.ui.candidate.position_mode, "fixed");
  view.preedit_in_app = preedit_display_.load() == 0;

  // The caret in bytes: walk the shown form against the typed text.
  std::string prefix = s.mode_text;
  std::string_view typed = s.composition, shown = display_form(s, *cfg);
  size_t cursor = s.cursor;
  if (auto mode = mode_preedit_cursor(mode_view(s))) {
    prefix = mode->prefix;
    typed = mode->typed;
    shown = mode->display;
    cursor = mode->cursor;
  }
  size_t offset = 0;
  if (cursor != 0 && !shown.empty()) {
    size_t t = 0;
    while (t < cursor && offset < shown.size()) {
      if (t < typed.size() && shown[offset] == typed[t]) ++t;
      ++offset;
    }
    offset = utf8_char_start(shown, offset);
  }
  view.preedit_caret = static_cast<uint32_t>(std::min(prefix.size() + offset, view.preedit.size()));

  const size_t rows = view.rows.size();
  ui(s).update_candidates(std::move(view));
  note_first_shown();
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  log::debug(kLogTarget, "notify_ui_update: build+send {}us (n={})", took.count(), rows);
}

}  // namespace kavelune::coordinator
