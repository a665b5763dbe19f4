// Mix mode: quick input (numbers, dates, calculations, the last commit) and several schemes in
// one candidate list after a lead key, with partial selection for letter input.
#include <set>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_effective.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/mode_presentation.h"
#include "kavelune/coordinator/modes/mode_util.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/program_ops.h"
#include "kavelune/coordinator/resources/quick_adjustments.h"
#include "kavelune/quick/query.h"
#include "kavelune/quick/quick_expression.h"

namespace kavelune::coordinator::modes {

using bridge::ClearComposition;
using bridge::Consumed;
using bridge::UpdateComposition;

namespace {

const config::MixModeConfig* mix_row(const config::Config& c, uint8_t index) {
  return index < c.schema.mix_modes.size() ? &c.schema.mix_modes[index] : nullptr;
}

bool is_quick_member(std::string_view m) { return m == "quick_input" || m.starts_with("quick_input."); }

std::optional<quick::QuickQueryMode> quick_source(std::string_view m) {
  if (m == "quick_input.date") return quick::QuickQueryMode::Date;
  if (m == "quick_input.calc") return quick::QuickQueryMode::Calc;
  if (m == "quick_input.number") return quick::QuickQueryMode::Number;
  return std::nullopt;
}

// Unshifted digits, US-layout characters, keypad digits and operators; none for letters.
std::optional<char32_t> mix_key_char(const KeyEvent& ev) {
  if (ev.vk >= 'A' && ev.vk <= 'Z') return std::nullopt;
  if (auto k = keypad_char(ev.vk)) return k;
  return oem_key_char(ev.vk, has_shift(ev));
}

}  // namespace

std::optional<uint8_t> ModesFeature::find_mix_mode_index(std::string_view id, const ConfigBundle& cfg) {
  const auto& modes = cfg.config.schema.mix_modes;
  for (size_t i = 0; i < modes.size() && i < 256; ++i) {
    if (modes[i].id == id) return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<uint8_t> ModesFeature::mix_index_for_key(uint32_t vk, const ConfigBundle& cfg) {
  const auto binding = letter_key_action(vk, cfg);
  if (!binding || binding->kind.tag != KeyTag::Mix) return std::nullopt;
  return find_mix_mode_index(binding->kind.arg, cfg);
}

std::vector<std::string> ModesFeature::mix_mode_members(uint8_t index, const ConfigBundle& cfg) {
  const auto* row = mix_row(cfg.config, index);
  if (!row) return {};
  std::vector<std::string> out;
  for (const std::string& m : row->members) {
    if (m == "$primary_pinyin") {
      const std::string& primary = cfg.config.schema.primary_pinyin;
      out.push_back(primary.empty() ? "pinyin" : primary);
    } else {
      out.push_back(m);
    }
  }
  return out;
}

bool ModesFeature::mix_mode_has_quick_input(uint8_t index, const ConfigBundle& cfg) {
  for (const std::string& m : mix_mode_members(index, cfg)) {
    if (is_quick_member(m)) return true;
  }
  return false;
}

std::vector<std::string> ModesFeature::mix_mode_loadable_members(uint8_t index, const ConfigBundle& cfg) {
  std::vector<std::string> out;
  for (std::string& m : mix_mode_members(index, cfg)) {
    if (m.empty() || is_quick_member(m) || !core_.engines().engine_for(m)) continue;
    out.push_back(std::move(m));
  }
  return out;
}

bool ModesFeature::refresh_quick_input(InputState& s, const ConfigBundle& cfg) {
  quick_input_candidates(s, cfg);
  return true;
}

bool ModesFeature::mix_mode_enterable(uint8_t index, const ConfigBundle& cfg) {
  return mix_mode_has_quick_input(index, cfg) || !mix_mode_loadable_members(index, cfg).empty();
}

uint8_t ModesFeature::mix_free_input(uint8_t index, const ConfigBundle& cfg) const {
  const auto* row = mix_row(cfg.config, index);
  return row ? static_cast<uint8_t>(row->free_input) : 0;
}

bool ModesFeature::mix_select_keys_select(uint8_t index, const ConfigBundle& cfg) {
  const auto* row = mix_row(cfg.config, index);
  return !row || row->free_input == config::FreeInputMode::off || !row->free_input_takes_select_keys;
}

void ModesFeature::quick_input_candidates(InputState& s, const ConfigBundle& cfg) {
  s.candidates.clear();
  s.highlight = 0;
  s.page = 0;
  CoreAccess::set_hover(core_, -1);
  s.mode_input.repeat_shown = false;
  s.preedit = s.mode_input.lead + s.mode_text + s.mode_input.buffer;
  s.mode_input.display = s.mode_input.buffer;
  const config::Config& config = cfg.config;
  const auto* row = mix_row(config, s.exclusive_index);
  if (s.mode_input.buffer.empty()) {
    if (!s.mode_text.empty() || !row) return;
    if (std::find(row->members.begin(), row->members.end(), "quick_input.repeat") == row->members.end()) return;
    for (const std::string& text : CoreAccess::commit_history(core_).snapshot()) {
      if (text.empty()) continue;
      Candidate c;
      c.text = text;
      s.candidates.push_back(std::move(c));
      s.mode_input.repeat_shown = true;
      break;
    }
    return;
  }
  const MixInputClass klass = classify_mix_input(config, mode_view(s));
  if (klass == MixInputClass::FreeText) {
    Candidate c;
    c.text = s.mode_input.buffer;
    s.candidates.push_back(std::move(c));
    return;
  }
  // The table the core loaded at start (the user's copy over the shipped one), and the user's
  // order and hides, read once per list.
  static const quick::QuickFormatTable kNoFormats;
  const quick::QuickFormatTable& formats =
      core_.resources().quick_formats ? *core_.resources().quick_formats : kNoFormats;
  std::optional<quick::QuickAdjustments> adjustments;
  std::set<std::string, std::less<>> taken;
  std::optional<std::string> display;
  for (const std::string& member : mix_mode_members(s.exclusive_index, cfg)) {
    if (auto mode = quick_source(member)) {
      if (klass != MixInputClass::QuickInput) continue;
      if (!adjustments) adjustments = resources::quick_adjustments(core_);
      const int32_t places = config::clamp_decimal_places(config.schema.quick_input.decimal_places);
      const quick::QuickResults rows =
          quick::quick_input_query(*mode, s.mode_input.buffer, static_cast<uint32_t>(places), formats, *adjustments,
                                   quick::make_quick_expression_evaluator(display_program_ops()));
      for (const auto& [id, text] : rows) {
        if (taken.contains(text)) continue;
        taken.insert(text);
        Candidate c;
        c.text = text;
        for (const quick::QuickFormat& f : formats) {
          if (f.id == id) {
            c.cand_id = "quick:" + std::string(quick::quick_kind_name(f.kind)) + ":" + id;
            break;
          }
        }
        s.candidates.push_back(std::move(c));
      }
      continue;
    }
    if (is_quick_member(member)) continue;
    if (klass == MixInputClass::QuickInput || !core_.engines().engine_for(member)) continue;
    engine::ConvertOutput out = core_.engines().convert_with(member, s.mode_input.buffer, 50);
    if (!display && !out.input.empty() && out.input != s.mode_input.buffer) display = out.input;
    for (Candidate& c : out.candidates) {
      if (taken.contains(c.text)) continue;
      taken.insert(c.text);
      s.candidates.push_back(std::move(c));
    }
  }
  if (display) {
    s.preedit = s.mode_input.lead + s.mode_text + *display;
    s.mode_input.display = *display;
  }
  s.candidates = CoreAccess::seams(core_).phrases->eval_dict_candidates(std::move(s.candidates).take(), s.mode_input.buffer);
  apply_s2t_to_candidates(s);
}

KeyAction ModesFeature::enter_mix_mode(InputState& s, uint8_t index, uint32_t vk, const ConfigBundle& cfg) {
  const auto lead = trigger_char(vk);
  KeyAction reply = enter_mode(
      s, {.mode = ExclusiveMode::Mix, .lead = lead ? std::string(1, *lead) : std::string(), .index = index}, cfg);
  log::debug(kLogTarget, "Entered mix mode idx={}", index);
  return reply;
}

KeyAction ModesFeature::commit_and_enter_mix(InputState& s, uint8_t index, uint32_t vk, const ConfigBundle& cfg) {
  return commit_and_enter(s, false, cfg, [&] { return enter_mix_mode(s, index, vk, cfg); });
}

uint8_t ModesFeature::mix_class(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  if (!s.mode_input.buffer.empty()) {
    return static_cast<uint8_t>(classify_mix_input(cfg.config, mode_view(s)));
  }
  if (mix_free_input(s.exclusive_index, cfg) == 2) return 2;
  const bool letter = ev.vk >= 'A' && ev.vk <= 'Z';
  const auto* row = mix_row(cfg.config, s.exclusive_index);
  if (!letter && row && mode_has_quick_input(*row)) {
    const bool digit = ev.vk >= '0' && ev.vk <= '9' && !has_shift(ev);
    if (digit || oem_key_char(ev.vk, has_shift(ev)) || keypad_char(ev.vk)) return 1;
  }
  return 0;
}

KeyAction ModesFeature::select_mix_candidate(InputState& s, size_t index, size_t position, const ConfigBundle& cfg) {
  const Candidate c = s.candidates[index];
  if (auto reply = open_mark_or_command(s, c, cfg)) return std::move(*reply);
  const std::string buffer = s.mode_input.buffer;
  const MixInputClass klass =
      s.mode_input.buffer.empty() ? MixInputClass::Code : classify_mix_input(cfg.config, mode_view(s));
  const bool partial = klass == MixInputClass::Code && takes_part_of(buffer, c.consumed_len);
  if (partial) {
    record_choice(s, buffer, c, std::nullopt);
    CoreAccess::record_commit_stats(core_, cfg, c.text, static_cast<uint32_t>(c.consumed_len), static_cast<int32_t>(position), 11);
    const std::string prefix = buffer.substr(0, c.consumed_len);
    s.mode_list.push_back(CommitSegment{prefix, c.code.empty() ? buffer : c.code, c.text,
                                        static_cast<uint8_t>(c.source), c.syllable_mask});
    s.mode_text += c.text;
    s.mode_input.buffer = buffer.substr(c.consumed_len);
    s.mode_input.cursor = s.mode_input.buffer.size();
    return refresh_mode(s, cfg);
  }
  if (klass == MixInputClass::Code && !buffer.empty()) {
    record_choice(s, buffer, c, std::nullopt);
    s.mode_list.push_back(CommitSegment{buffer, buffer, c.text, static_cast<uint8_t>(c.source), c.syllable_mask});
    (void)CoreAccess::seams(core_).learning->auto_learn(s, c);
  } else {
    // Quick rows and free text have no code to learn; the repeat and history still see them.
    CoreAccess::commit_history(core_).push(c.text);
  }
  CoreAccess::record_commit_stats(core_, cfg, c.text, static_cast<uint32_t>(buffer.size()), static_cast<int32_t>(position), 11);
  std::string out = c.output_text ? CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text) + *c.output_text
                                  : CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text + c.text);
  return leave_committing(s, std::move(out));
}

// Not under free input always, whose every key is text.
bool ModesFeature::mix_lead_key(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  return mix_free_input(s.exclusive_index, cfg) != 2 && !has_shift(ev) &&
         mix_index_for_key(ev.vk, cfg) == s.exclusive_index;
}

// The last commit offered again is taken first; with no list the input is committed as typed.
KeyAction ModesFeature::mix_space(ModeKey& key) {
  InputState& s = key.state();
  if (s.mode_input.repeat_shown && !s.candidates.empty()) {
    const std::string text = s.candidates.front().text;
    CoreAccess::record_commit_stats(core_, key.cfg(), text, 0, -1, 11);
    CoreAccess::commit_history(core_).push(text);
    return leave_committing(s, CoreAccess::convert_s2t_if(core_, s.s2t, text));
  }
  if (auto i = highlighted(s, key.cfg())) return take_candidate(s, *i, key.cfg());
  const std::string text = s.mode_text + s.mode_input.buffer;
  CoreAccess::record_commit_stats(core_, key.cfg(), text, static_cast<uint32_t>(s.mode_input.buffer.size()), -1, 11);
  return leave_committing(s, CoreAccess::convert_s2t_if(core_, s.s2t, text));
}

// By the input's class: codes type their letters, quick input its digits and operators, free
// text every character; a select key of quick input is left to the selection.
std::optional<KeyAction> ModesFeature::mix_types(ModeKey& key) {
  InputState& s = key.state();
  const KeyEvent& ev = key.ev();
  const bool shift = has_shift(ev);
  const uint8_t free = mix_free_input(s.exclusive_index, key.cfg());
  const uint8_t klass = mix_class(s, ev, key.cfg());
  const bool letter = ev.vk >= 'A' && ev.vk <= 'Z';
  if (klass == 1) {
    if (free != 0 || !shift) {
      const bool select_row = !shift && lookup_compiled_key(key.cfg(), ev.vk);
      if (select_row && mix_select_keys_select(s.exclusive_index, key.cfg())) return std::nullopt;
      if (letter && shift) return insert_at_caret(s, static_cast<char32_t>(ev.vk), key.cfg());
      if (auto ch = mix_key_char(ev)) return insert_at_caret(s, *ch, key.cfg());
    }
  } else if (klass == 2) {
    std::optional<char32_t> ch = vk_to_char(ev.vk, shift);
    if (!ch) ch = keypad_char(ev.vk);
    if (ch) return insert_at_caret(s, *ch, key.cfg());
  } else if (letter) {
    const bool upper = shift && free != 0;
    return insert_at_caret(s, static_cast<char32_t>(upper ? ev.vk : ev.vk - 'A' + 'a'), key.cfg());
  }
  return std::nullopt;
}

// Quick input labels its rows with letters.
KeyAction ModesFeature::mix_letter(ModeKey& key) {
  if (mix_class(key.state(), key.ev(), key.cfg()) == 1) return pick_row(key.state(), key.ev().vk - 'A', key.cfg());
  return mix_rest(key);
}

// Codes take their rows by digit.
std::optional<KeyAction> ModesFeature::mix_digit(ModeKey& key) {
  const KeyEvent& ev = key.ev();
  if (ev.vk < '1' || has_shift(ev) || mix_class(key.state(), ev, key.cfg()) != 0) return std::nullopt;
  return pick_row(key.state(), ev.vk - '1', key.cfg());
}

// The select keys, then punctuation: typed under free input, else it ends the input after the
// highlighted candidate.
KeyAction ModesFeature::mix_rest(ModeKey& key) {
  InputState& s = key.state();
  const KeyEvent& ev = key.ev();
  const bool shift = has_shift(ev);
  const uint8_t free = mix_free_input(s.exclusive_index, key.cfg());
  const uint8_t klass = mix_class(s, ev, key.cfg());
  const auto select_row = shift ? std::nullopt : lookup_compiled_key(key.cfg(), ev.vk);
  if (klass != 2 && select_row && mix_select_keys_select(s.exclusive_index, key.cfg())) {
    return pick_row(s, *select_row, key.cfg());
  }
  std::optional<char32_t> ch = oem_key_char(ev.vk, shift);
  if (!ch) ch = keypad_char(ev.vk);
  if (free != 0 && ch) return insert_at_caret(s, *ch, key.cfg());
  if (!ch) return Consumed{};
  std::string text;
  if (s.mode_input.repeat_shown || s.candidates.empty()) {
    text = CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text);
  } else {
    const size_t i = *highlighted(s, key.cfg());
    const Candidate& c = s.candidates[i];
    if (has_mark(c, Mark::expansion)) return take_candidate(s, i, key.cfg());
    if (is_command(c)) {
      auto shown = shown_command_text(c, s.mode_input.buffer);
      if (!shown) return Consumed{};
      text = CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text) + *shown;
    } else {
      text = c.output_text ? CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text) + *c.output_text
                           : CoreAccess::convert_s2t_if(core_, s.s2t, s.mode_text + c.text);
    }
    // Counted as a selection of the row would be, so that a key and a click leave the same trace.
    if (klass == 0)
      record_choice(s, s.mode_input.buffer, c, std::nullopt);
    else
      CoreAccess::commit_history(core_).push(c.text);
    CoreAccess::record_commit_stats(core_, key.cfg(), c.text, static_cast<uint32_t>(s.mode_input.buffer.size()),
                                    static_cast<int32_t>(page_row(s, i, key.cfg())), 11);
  }
  return end_with_punct(s, std::move(text), *ch, key.cfg());
}

}  // namespace kavelune::coordinator::modes
