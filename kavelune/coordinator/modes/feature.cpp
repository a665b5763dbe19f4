// The feature's installation, the table of the exclusive modes and the hand-out of keys to the
// active mode's row, the enter and leave every mode shares, the operations the modes share
// (navigation, caret keys, the caret, the Enter rule, a mode's scheme) and the reset that every
// abandon path runs.
#include "kavelune/base/key_codes.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/key_classify.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/mode_presentation.h"
#include "kavelune/coordinator/modes/mode_util.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/modes/s2t_variants.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::modes {

std::shared_ptr<ModesFeature> install(Coordinator& core) {
  auto feature = std::make_shared<ModesFeature>(core);
  CoreAccess::seams(core).modes = feature;
  CoreAccess::seams(core).hotkeys = feature;
  // The core holds the feature through its seams; its steps in the roads point at it.
  ModesFeature* f = feature.get();
  const auto place = [&](ModePlace at, std::optional<KeyAction> (ModesFeature::*step)(ModeKey&)) {
    KeySteps::place_mode_entry(core, at, [f, step](ModeKey& key) { return (f->*step)(key); });
  };
  place(ModePlace::ExclusiveMode, &ModesFeature::exclusive_step);
  place(ModePlace::ModifierKeyAction, &ModesFeature::modifier_step);
  place(ModePlace::TempEnglish, &ModesFeature::idle_key_step);
  place(ModePlace::UrlEntry, &ModesFeature::url_step);
  place(ModePlace::ZFallback, &ModesFeature::z_fallback_step);
  place(ModePlace::KeyUpModifier, &ModesFeature::modifier_up_step);
  return feature;
}

// `mode` is an active one: `None` has no row.
const ModesFeature::ModeOps& ModesFeature::ops(ExclusiveMode mode) {
  using F = ModesFeature;
  const auto no_scheme = [](F&, const InputState&, const ConfigBundle&) -> std::optional<std::string> {
    return std::nullopt;
  };
  const auto all_keys = [](const F&, const InputState&, const KeyEvent&, const ConfigBundle&) { return true; };
  const auto select_keys = [](const F&, const InputState&, const KeyEvent&, const ConfigBundle&) { return true; };
  // In the order of `ExclusiveMode`.
  static const ModeOps kOps[] = {
      // Temporary pinyin.
      {.select =
           [](F& f, InputState& s, size_t index, size_t row, const ConfigBundle& cfg) {
             return f.select_temp_pinyin_candidate(s, s.candidates[index], row, cfg);
           },
       .refresh = [](F& f, InputState& s, const ConfigBundle& cfg) { f.query_temp_pinyin_candidates(s, cfg); },
       .scheme = [](F&, const InputState& s, const ConfigBundle&) -> std::optional<std::string> {
         if (s.mode_input.scheme.empty()) return std::nullopt;
         return s.mode_input.scheme;
       },
       .navigates_symbols = all_keys,
       .holds_selections = true,
       .lead_key = &F::temp_pinyin_lead_key,
       .enter_slot = 4,
       .enter_keeps_letter_lead = true,
       .enter_converts = true,
       .letter = &F::temp_pinyin_letter,
       .digit = &F::temp_pinyin_digit,
       .keypad = &F::temp_pinyin_keypad,
       .select_keys = select_keys,
       .rest = &F::temp_pinyin_rest},
      // Temporary English: its symbol keys are typed, not navigation nor select keys.
      {.select = [](F& f, InputState& s, size_t index, size_t,
                    const ConfigBundle& cfg) { return f.take_temp_english_candidate(s, index, cfg); },
       .refresh = [](F& f, InputState& s, const ConfigBundle& cfg) { f.query_temp_english_candidates(s, cfg); },
       .scheme = [](F&, const InputState&, const ConfigBundle& cfg) -> std::optional<std::string> {
         if (cfg.config.input.temp_english.show_candidates) return std::string("english");
         return std::nullopt;
       },
       .navigates_symbols =
           [](const F& f, const InputState&, const KeyEvent& ev, const ConfigBundle& cfg) {
             const auto ch = oem_key_char(ev.vk, (ev.modifiers & kModShift) != 0);
             return !(ch && f.is_temp_english_symbol(*ch, cfg));
           },
       .enter = &F::temp_english_enter,
       .space = &F::temp_english_space,
       .letter = &F::temp_english_letter,
       .digit = &F::temp_english_digit,
       .keypad = &F::temp_english_keypad,
       .select_keys =
           [](const F& f, const InputState&, const KeyEvent& ev, const ConfigBundle& cfg) {
             const auto unshifted = oem_key_char(ev.vk, false);
             return !(unshifted && f.is_temp_english_symbol(*unshifted, cfg));
           },
       .rest = &F::temp_english_rest},
      // URL: no list, the preedit is the buffer, and every key is typed.
      {.select = [](F&, InputState&, size_t, size_t, const ConfigBundle&) -> KeyAction { return bridge::Consumed{}; },
       .refresh = [](F&, InputState& s, const ConfigBundle&) { s.preedit = s.mode_input.buffer; },
       .scheme = no_scheme,
       .navigates_symbols = [](const F&, const InputState&, const KeyEvent&, const ConfigBundle&) { return false; },
       .enter = &F::url_commit,
       .space = &F::url_commit,
       .rest = &F::url_rest},
      // Special: another scheme's candidates, committed as they are.
      {.select = [](F& f, InputState& s, size_t index, size_t,
                    const ConfigBundle& cfg) { return f.select_special_candidate(s, index, cfg); },
       .refresh = [](F& f, InputState& s, const ConfigBundle& cfg) { (void)f.query_special_candidates(s, cfg); },
       .scheme = [](F& f, const InputState& s, const ConfigBundle&) -> std::optional<std::string> {
         auto entry = f.core_.engines().schema_entry(s.exclusive_index);
         if (entry && !entry->id.empty()) return std::move(entry->id);
         return std::nullopt;
       },
       .navigates_symbols = all_keys,
       .lead_key = &F::special_lead_key,
       .enter_slot = 9,
       .letter = &F::special_letter,
       .digit = &F::special_digit,
       .select_keys = select_keys,
       .rest = &F::special_rest},
      // Mix: free input types the symbol keys, and its typing comes before navigation.
      {.select = [](F& f, InputState& s, size_t index, size_t row, const ConfigBundle& cfg) -> KeyAction {
         // A highlight that a shorter page left past the page's end takes nothing.
         if (index >= CoreAccess::page_range(f.core_, s, cfg).second) return bridge::Consumed{};
         return f.select_mix_candidate(s, index, row, cfg);
       },
       .refresh = [](F& f, InputState& s, const ConfigBundle& cfg) { f.quick_input_candidates(s, cfg); },
       .scheme = no_scheme,
       .navigates_symbols = [](const F& f, const InputState& s, const KeyEvent&,
                               const ConfigBundle& cfg) { return f.mix_free_input(s.exclusive_index, cfg) == 0; },
       .holds_selections = true,
       .empty_commit_clears = true,
       .lead_key = &F::mix_lead_key,
       .enter_slot = 11,
       .enter_keeps_letter_lead = true,
       .enter_converts = true,
       .space = &F::mix_space,
       .types = &F::mix_types,
       .letter = &F::mix_letter,
       .digit = &F::mix_digit,
       .rest = &F::mix_rest},
  };
  return kOps[static_cast<size_t>(mode)];
}

// The active mode answers every key; Backspace over the untouched start of a hand-over gives
// the composition back first.
std::optional<KeyAction> ModesFeature::exclusive_step(ModeKey& key) {
  InputState& s = key.state();
  if (s.exclusive_mode == ExclusiveMode::None) return std::nullopt;
  if (key.ev().vk == vk::kBackspace && hijack_matches(s)) return rewind_hijack(s, key.cfg());
  return mode_key(key);
}

KeyAction ModesFeature::select_key_up(InputState& s, size_t row, const ConfigBundle& cfg) {
  const auto index = page_index(s, row, cfg);
  if (!index || s.exclusive_mode == ExclusiveMode::None) return bridge::Consumed{};
  return ops(s.exclusive_mode).select(*this, s, *index, row, cfg);
}

KeyAction ModesFeature::take_candidate(InputState& s, size_t index, const ConfigBundle& cfg) {
  return ops(s.exclusive_mode).select(*this, s, index, page_row(s, index, cfg), cfg);
}

std::optional<size_t> ModesFeature::page_index(const InputState& s, size_t row, const ConfigBundle& cfg) const {
  const auto [start, end] = CoreAccess::page_range(core_, s, cfg);
  if (start + row >= end) return std::nullopt;
  return start + row;
}

size_t ModesFeature::page_row(const InputState& s, size_t index, const ConfigBundle& cfg) const {
  return index - CoreAccess::page_range(core_, s, cfg).first;
}

KeyAction ModesFeature::enter_mode(InputState& s, ModeStart start, const ConfigBundle& cfg) {
  s.composition.clear();
  s.raw_input.clear();
  s.cursor = 0;
  s.candidates.clear();
  s.exclusive_mode = start.mode;
  s.exclusive_index = start.index;
  const size_t typed = start.typed.size();
  s.mode_input = ModeInput{.buffer = std::move(start.typed),
                           .cursor = typed,
                           .lead = std::move(start.lead),
                           .scheme = std::move(start.scheme),
                           .special_layout = start.special_layout,
                           .special_comment_templates = std::move(start.special_comment_templates)};
  ops(start.mode).refresh(*this, s, cfg);
  CoreAccess::notify_ui_update(core_, s);
  return bridge::UpdateComposition{s.preedit, static_cast<uint32_t>(decode_utf8(s.preedit).size())};
}

void ModesFeature::drop_mode_state(InputState& s) {
  s.exclusive_mode = ExclusiveMode::None;
  s.mode_input = ModeInput{};
  s.preedit.clear();
  s.candidates.clear();
  hijack_.reset();
  special_info_.reset();
}

void ModesFeature::leave_mode(InputState& s) {
  if (s.exclusive_mode == ExclusiveMode::None) return;
  if (ops(s.exclusive_mode).holds_selections) {
    s.mode_text.clear();
    s.mode_list.clear();
    s.page = 0;
    s.highlight = 0;
  }
  drop_mode_state(s);
}

KeyAction ModesFeature::leave_mode_with(InputState& s, KeyAction reply) {
  leave_mode(s);
  hide_candidates_now(s);
  return reply;
}

KeyAction ModesFeature::leave_committing(InputState& s, std::string text) {
  if (text.empty()) return leave_mode_with(s, bridge::ClearComposition{});
  return leave_mode_with(s, plain_commit(std::move(text)));
}

KeyAction ModesFeature::commit_lead_punct(InputState& s, char32_t ch, const ConfigBundle& cfg) {
  std::string text = CoreAccess::commit_punct(core_, s, ch, 0, cfg);
  CoreAccess::record_commit_stats(core_, cfg, text, 0, -1, 2);
  KeyAction reply =
      ops(s.exclusive_mode).empty_commit_clears ? leave_committing(s, text) : leave_mode_with(s, plain_commit(text));
  // Armed after leaving: leaving the mode disarms.
  CoreAccess::seams(core_).smart_symbol->arm_after_commit(s, ch, text, cfg);
  return reply;
}

KeyAction ModesFeature::end_with_punct(InputState& s, std::string text, char32_t ch, const ConfigBundle& cfg) {
  const std::string punct = CoreAccess::commit_punct(core_, s, ch, 0, cfg);
  CoreAccess::record_commit_stats(core_, cfg, punct, 0, -1, 2);
  text += punct;
  if (ops(s.exclusive_mode).empty_commit_clears) return leave_committing(s, std::move(text));
  return leave_mode_with(s, plain_commit(std::move(text)));
}

KeyAction ModesFeature::pick_row(InputState& s, size_t row, const ConfigBundle& cfg) {
  const auto index = page_index(s, row, cfg);
  if (!index) return bridge::Consumed{};
  return take_candidate(s, *index, cfg);
}

KeyAction ModesFeature::refresh_mode(InputState& s, const ConfigBundle& cfg) {
  ops(s.exclusive_mode).refresh(*this, s, cfg);
  CoreAccess::notify_ui_update(core_, s);
  return bridge::UpdateComposition{s.preedit, preedit_cursor_position(s)};
}

KeyAction ModesFeature::undo_partial_selection(InputState& s, const ConfigBundle& cfg) {
  if (s.mode_list.empty()) return bridge::Consumed{};
  CommitSegment last = std::move(s.mode_list.back());
  s.mode_list.pop_back();
  s.mode_text.clear();
  for (const CommitSegment& seg : s.mode_list) s.mode_text += seg.text;
  s.mode_input.buffer.insert(0, last.consumed);
  s.mode_input.cursor = s.mode_input.buffer.size();
  return refresh_mode(s, cfg);
}

// Every abandon path: whichever mode is active, normal input too.
void ModesFeature::reset_exclusive_modes(InputState& s) {
  const ExclusiveMode before = s.exclusive_mode;
  // As leaving would, but whichever mode it is and with the page and highlight kept.
  drop_mode_state(s);
  s.mode_text.clear();
  s.mode_list.clear();
  s.composition.clear();
  s.raw_input.clear();
  s.cursor = 0;
  CoreAccess::seams(core_).smart_symbol->disarm();
  if (s.addword_active) {
    s.addword_active = false;
    addword_chars_.clear();
    addword_text_.clear();
    addword_count_ = 0;
    addword_mask_ = 0;
  }
  if (before != ExclusiveMode::None) {
    log::debug(kLogTarget, "reset_exclusive_modes: cleared residual exclusive input mode state");
  }
}

void ModesFeature::apply_s2t_to_candidates(InputState& s) {
  if (!s.s2t) return;
  std::shared_ptr<const lexicon::S2tConverter> converter;
  {
    CoreResources& res = core_.resources();
    std::lock_guard lock(res.s2t_mutex);
    converter = res.s2t;
  }
  if (!converter) return;
  std::vector<Candidate> list = std::move(s.candidates).take();
  apply_s2t_variants(list, *converter);
  s.candidates = std::move(list);
}

void ModesFeature::hide_candidates_now(const InputState& s) { CoreAccess::hide_candidates(core_, s); }

std::optional<std::string> ModesFeature::shown_command_text(const Candidate& c, std::string_view input) {
  auto text = CoreAccess::seams(core_).phrases->command_text(c, input);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

bool ModesFeature::enter_behavior_is_clear(const ConfigBundle& cfg) const { return cfg.config.input.enter_behavior == "clear"; }

std::optional<std::string> ModesFeature::exclusive_mode_schema(const InputState& s, const ConfigBundle& cfg) {
  if (s.exclusive_mode == ExclusiveMode::None) return std::nullopt;
  return ops(s.exclusive_mode).scheme(*this, s, cfg);
}

std::optional<KeyAction> ModesFeature::exclusive_nav_key(ModeKey& key) {
  const InputState& s = key.state();
  return key.navigate(ops(s.exclusive_mode).navigates_symbols(*this, s, key.ev(), key.cfg()));
}

std::optional<KeyAction> ModesFeature::move_preedit_cursor(InputState& s, uint32_t vk) {
  if (vk != vk::kEnd && vk != vk::kHome && vk != vk::kLeft && vk != vk::kRight) return std::nullopt;
  if (s.exclusive_mode == ExclusiveMode::None) return std::nullopt;
  std::string* buffer = &s.mode_input.buffer;
  size_t* caret = &s.mode_input.cursor;
  clamp_caret_to(*buffer, *caret);
  switch (vk) {
    case vk::kHome:
      if (*caret == 0) return KeyAction{bridge::Consumed{}};
      *caret = 0;
      break;
    case vk::kEnd:
      if (*caret == buffer->size()) return KeyAction{bridge::Consumed{}};
      *caret = buffer->size();
      break;
    case vk::kLeft:
      if (*caret == 0) return KeyAction{bridge::Consumed{}};
      --*caret;
      clamp_caret_to(*buffer, *caret);
      break;
    case vk::kRight:
      if (!step_char_right(*buffer, *caret)) return KeyAction{bridge::Consumed{}};
      break;
  }
  CoreAccess::notify_ui_update(core_, s);
  return KeyAction{bridge::UpdateComposition{s.preedit, preedit_cursor_position(s)}};
}

uint32_t ModesFeature::preedit_cursor_position(const InputState& s) const {
  const ModeView v = mode_view(s);
  if (auto p = mode_preedit_cursor(v)) return preedit_caret_utf16(p->prefix, p->typed, p->display, p->cursor);
  return static_cast<uint32_t>(decode_utf8(s.preedit).size());
}

std::optional<size_t> ModesFeature::highlighted(const InputState& s, const ConfigBundle& cfg) const {
  if (s.candidates.empty()) return std::nullopt;
  const auto [start, end] = CoreAccess::page_range(core_, s, cfg);
  (void)end;
  return std::min(start + s.highlight, s.candidates.size() - 1);
}

KeyAction ModesFeature::leave_with(InputState& s, KeyAction reply) {
  reset_exclusive_modes(s);
  s.page = 0;
  s.highlight = 0;
  hide_candidates_now(s);
  return reply;
}

KeyAction ModesFeature::run_command_and_leave(InputState& s, const Candidate& c, std::string_view fallback_arg) {
  const Candidate run = c;
  const std::string argument = run.command_input.empty() ? std::string(fallback_arg) : run.command_input.str();
  leave_with(s, bridge::ClearComposition{});
  CoreAccess::seams(core_).phrases->run_command(run, argument);
  return bridge::ClearComposition{};
}

std::optional<KeyAction> ModesFeature::open_mark_or_command(InputState& s, const Candidate& c, const ConfigBundle& cfg) {
  if (has_mark(c, Mark::expansion)) {
    s.mode_input.buffer = std::string(c.command_input.view());
    s.mode_input.cursor = s.mode_input.buffer.size();
    return refresh_mode(s, cfg);
  }
  if (is_command(c)) return run_command_and_leave(s, c, s.mode_input.buffer);
  return std::nullopt;
}

void ModesFeature::record_choice(const InputState& s, std::string_view buffer, const Candidate& c,
                                 std::optional<std::string_view> schema) {
  (void)s;
  CoreAccess::record_freq(core_, schema, CoreAccess::commit_text_of(core_, buffer, c), c.text, c.source);
}

}  // namespace kavelune::coordinator::modes
