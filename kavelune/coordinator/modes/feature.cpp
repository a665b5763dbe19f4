// The feature's installation, the hand-out of keys to the active mode, the operations the
// modes share (navigation, caret keys, the caret, the Enter rule, a mode's scheme) and the reset
// that every abandon path runs.
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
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
  place(ModePlace::HijackRewind, &ModesFeature::rewind_step);
  place(ModePlace::ExclusiveMode, &ModesFeature::exclusive_step);
  place(ModePlace::ModifierKeyAction, &ModesFeature::modifier_step);
  place(ModePlace::TempEnglish, &ModesFeature::idle_key_step);
  place(ModePlace::UrlEntry, &ModesFeature::url_step);
  place(ModePlace::ZFallback, &ModesFeature::z_fallback_step);
  place(ModePlace::KeyUpModifier, &ModesFeature::modifier_up_step);
  return feature;
}

std::optional<KeyAction> ModesFeature::exclusive_step(ModeKey& key) {
  switch (key.state().exclusive_mode) {
    case ExclusiveMode::TempPinyin: return handle_temp_pinyin_key(key);
    case ExclusiveMode::TempEnglish: return handle_temp_english_key(key);
    case ExclusiveMode::Url: return handle_url_key(key);
    case ExclusiveMode::Special: return handle_special_key(key);
    case ExclusiveMode::Mix: return handle_mix_key(key);
    case ExclusiveMode::None: break;
  }
  return std::nullopt;
}

KeyAction ModesFeature::select_key_up(InputState& s, size_t row, const ConfigBundle& cfg) {
  const auto [start, end] = CoreAccess::page_range(core_, s, cfg);
  const size_t index = start + row;
  if (index >= end) return bridge::Consumed{};
  switch (s.exclusive_mode) {
    case ExclusiveMode::TempPinyin: return select_temp_pinyin_candidate(s, s.candidates[index], row, cfg);
    case ExclusiveMode::TempEnglish: return take_temp_english_candidate(s, index, cfg);
    case ExclusiveMode::Special: return select_special_candidate(s, index, cfg);
    case ExclusiveMode::Mix: return select_mix_candidate(s, row, cfg);
    default: return bridge::Consumed{};
  }
}

void ModesFeature::reset_exclusive_modes(InputState& s) {
  const ExclusiveMode before = s.exclusive_mode;
  s.exclusive_mode = ExclusiveMode::None;
  s.temp_pinyin_buffer.clear();
  s.temp_pinyin_b.clear();
  s.temp_english_buffer.clear();
  s.temp_english_a.clear();
  s.url_buffer.clear();
  s.temp_pinyin_cursor = s.temp_english_cursor = s.url_cursor = 0;
  hijack_.reset();
  s.special_buffer.clear();
  s.special_cursor = 0;
  special_info_.reset();
  s.mix_buffer.clear();
  s.mix_cursor = 0;
  s.composition.clear();
  s.raw_input.clear();
  s.cursor = 0;
  s.candidates.clear();
  s.preedit.clear();
  s.temp_candidates_code.clear();
  s.mode_text.clear();
  s.mode_list.clear();
  s.mix_repeat_shown = false;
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
  switch (s.exclusive_mode) {
    case ExclusiveMode::TempPinyin:
      if (!temp_pinyin_scheme_.empty()) return temp_pinyin_scheme_;
      return std::nullopt;
    case ExclusiveMode::TempEnglish:
      if (cfg.config.input.temp_english.show_candidates) return std::string("english");
      return std::nullopt;
    case ExclusiveMode::Special: {
      const auto list = core_.engines().list_schemas();
      if (s.exclusive_index < list.size() && !list[s.exclusive_index].id.empty()) return list[s.exclusive_index].id;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<KeyAction> ModesFeature::exclusive_nav_key(ModeKey& key) {
  const InputState& s = key.state();
  const KeyEvent& ev = key.ev();
  bool allowed = false;
  switch (s.exclusive_mode) {
    case ExclusiveMode::TempPinyin:
    case ExclusiveMode::Special: allowed = true; break;
    case ExclusiveMode::TempEnglish: {
      const auto ch = oem_key_char(ev.vk, (ev.modifiers & kModShift) != 0);
      allowed = !(ch && is_temp_english_symbol(*ch, key.cfg()));
      break;
    }
    case ExclusiveMode::Mix: allowed = mix_free_input(s.exclusive_index, key.cfg()) == 0; break;
    default: allowed = false;
  }
  return key.navigate(allowed);
}

namespace {

// The active mode's buffer and caret.
std::pair<std::string*, size_t*> mode_buffer(InputState& s) {
  switch (s.exclusive_mode) {
    case ExclusiveMode::TempPinyin: return {&s.temp_pinyin_buffer, &s.temp_pinyin_cursor};
    case ExclusiveMode::TempEnglish: return {&s.temp_english_buffer, &s.temp_english_cursor};
    case ExclusiveMode::Url: return {&s.url_buffer, &s.url_cursor};
    case ExclusiveMode::Special: return {&s.special_buffer, &s.special_cursor};
    case ExclusiveMode::Mix: return {&s.mix_buffer, &s.mix_cursor};
    case ExclusiveMode::None: break;
  }
  return {nullptr, nullptr};
}

}  // namespace

std::optional<KeyAction> ModesFeature::move_preedit_cursor(InputState& s, uint32_t vk) {
  if (vk != 35 && vk != 36 && vk != 37 && vk != 39) return std::nullopt;
  auto [buffer, caret] = mode_buffer(s);
  if (!buffer) return std::nullopt;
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

void ModesFeature::record_choice(const InputState& s, std::string_view buffer, const Candidate& c,
                                 std::optional<std::string_view> schema) {
  (void)s;
  CoreAccess::record_freq(core_, schema, CoreAccess::commit_text_of(core_, buffer, c), c.text, c.source);
}

}  // namespace kavelune::coordinator::modes
