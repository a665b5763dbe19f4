// Special mode: another scheme borrowed for one entry, its candidate committed without touching
// the active scheme.
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/key_steps.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/modes/mode_util.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/preedit_cursor.h"
#include "kavelune/lexicon/shadow.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::modes {

using bridge::ClearComposition;
using bridge::Consumed;
using bridge::UpdateComposition;

std::optional<uint8_t> ModesFeature::special_index_for_key(uint32_t vk, const ConfigBundle& cfg) {
  const auto binding = letter_key_action(vk, cfg);
  if (!binding || binding->kind.tag != KeyTag::Special) return std::nullopt;
  const auto index = core_.engines().schema_index(binding->kind.arg);
  if (!index || *index > 255) return std::nullopt;
  return static_cast<uint8_t>(*index);
}

std::optional<Candidate> ModesFeature::query_special_candidates(InputState& s, const ConfigBundle& cfg) {
  s.candidates.clear();
  s.page = 0;
  s.highlight = 0;
  CoreAccess::set_hover(core_, -1);
  s.preedit = s.mode_input.lead + s.mode_input.buffer;
  const auto scheme = exclusive_mode_schema(s, cfg);
  if (!scheme) return std::nullopt;
  auto& engines = core_.engines();
  // Dictionary words that are templates or programs are expanded first, then the user's hidden
  // and pinned candidates of the scheme and code apply.
  auto shadow = [&](std::vector<Candidate>& list, std::string_view code) {
    list = CoreAccess::seams(core_).phrases->eval_dict_candidates(std::move(list), code);
    if (!CoreAccess::parts(core_).store) return;
    auto record = CoreAccess::parts(core_).store->get_shadow(engines.storage_schema_id(*scheme), code);
    if (record && *record) lexicon::apply_shadow(list, (*record)->deleted, (*record)->pinned);
  };
  if (s.mode_input.buffer.empty()) {
    if (special_info_ && special_info_->overlay.show_all_on_enter) {
      if (auto engine = engines.cached_engine(*scheme)) {
        std::vector<Candidate> list = engine->list_entries(100);
        shadow(list, "");
        s.candidates = std::move(list);
      }
    }
    return std::nullopt;
  }
  engine::ConvertOutput out = engines.convert_with(*scheme, s.mode_input.buffer, 100);
  shadow(out.candidates, s.mode_input.buffer);
  s.candidates = std::move(out.candidates);
  if (s.candidates.empty() && !out.hints.empty()) {
    shadow(out.hints, s.mode_input.buffer);
    if (!out.hints.empty()) s.candidates.push_back(out.hints.front());
  }
  if (out.has_auto_commit) {
    for (const Candidate& c : s.candidates) {
      if ((is_command(c) ? c.command.view() : std::string_view(c.text)) == out.auto_commit) return c;
    }
  }
  return std::nullopt;
}

bool ModesFeature::special_enterable(size_t index) {
  const auto entry = core_.engines().schema_entry(index);
  return entry && core_.engines().engine_for(entry->id);
}

KeyAction ModesFeature::enter_special_mode(InputState& s, uint8_t index, uint32_t trigger_vk, const ConfigBundle& cfg) {
  special_info_ = core_.engines().schema_entry(index);
  const auto lead = trigger_char(trigger_vk);
  std::optional<uint8_t> layout;
  std::array<std::optional<std::string>, 2> templates;
  if (special_info_) {
    const scheme::OverlaySpec& overlay = special_info_->overlay;
    layout = static_cast<uint8_t>(overlay.candidate_layout);
    templates = {overlay.comment_template_horizontal, overlay.comment_template_vertical};
  }
  KeyAction reply = enter_mode(s,
                               {.mode = ExclusiveMode::Special,
                                .lead = lead ? std::string(1, *lead) : std::string(),
                                .index = index,
                                .special_layout = layout,
                                .special_comment_templates = std::move(templates)},
                               cfg);
  log::debug(kLogTarget, "Entered special mode idx={}", index);
  return reply;
}

KeyAction ModesFeature::commit_and_enter_special(InputState& s, uint8_t index, uint32_t trigger_vk, const ConfigBundle& cfg) {
  return commit_and_enter(s, false, cfg, [&] { return enter_special_mode(s, index, trigger_vk, cfg); });
}

KeyAction ModesFeature::select_special_candidate(InputState& s, size_t index, const ConfigBundle& cfg) {
  if (index >= s.candidates.size()) return Consumed{};
  const Candidate c = s.candidates[index];
  if (auto reply = open_mark_or_command(s, c, cfg)) return std::move(*reply);
  const std::string buffer = s.mode_input.buffer;
  const auto scheme = exclusive_mode_schema(s, cfg);
  record_choice(s, buffer, c, scheme ? std::optional<std::string_view>(*scheme) : std::nullopt);
  CoreAccess::record_commit_stats(core_, cfg, c.text, static_cast<uint32_t>(buffer.size()), -1, 9);
  return leave_with(s, plain_commit(c.text));
}

bool ModesFeature::special_lead_key(const InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  return special_index_for_key(ev.vk, cfg) == s.exclusive_index;
}

// A letter that completes a code the scheme commits at once commits it.
KeyAction ModesFeature::special_letter(ModeKey& key) {
  InputState& s = key.state();
  std::string& buf = s.mode_input.buffer;
  clamp_caret_to(buf, s.mode_input.cursor);
  const char32_t lower = static_cast<char32_t>(key.ev().vk - 'A' + 'a');
  PreeditCursor{buf, s.mode_input.cursor}.insert_char(lower, lower);
  if (auto commit = query_special_candidates(s, key.cfg())) {
    const std::string buffer = buf;
    if (is_command(*commit)) return run_command_and_leave(s, *commit, buffer);
    CoreAccess::record_commit_stats(core_, key.cfg(), commit->text, static_cast<uint32_t>(buffer.size()), -1, 9);
    return leave_mode_with(s, plain_commit(commit->text));
  }
  CoreAccess::notify_ui_update(core_, s);
  return UpdateComposition{s.preedit, preedit_cursor_position(s)};
}

// Digits pick a row with or without Shift.
std::optional<KeyAction> ModesFeature::special_digit(ModeKey& key) {
  const uint32_t vk = key.ev().vk;
  if (vk < '1') return std::nullopt;
  return pick_row(key.state(), vk - '1', key.cfg());
}

// Punctuation and the keypad commit the highlighted candidate with the key's character.
KeyAction ModesFeature::special_rest(ModeKey& key) {
  InputState& s = key.state();
  const KeyEvent& ev = key.ev();
  const std::string& buf = s.mode_input.buffer;
  const auto ch = url_key_char(oem_key_char(ev.vk, has_shift(ev)), ev.vk);
  if (!ch) return Consumed{};
  std::string text;
  if (auto i = highlighted(s, key.cfg())) {
    const Candidate& c = s.candidates[*i];
    if (has_mark(c, Mark::expansion)) return select_special_candidate(s, *i, key.cfg());
    if (is_command(c)) {
      auto shown = shown_command_text(c, buf);
      if (!shown) return Consumed{};
      text = std::move(*shown);
    } else {
      text = c.text;
      // The frequency is kept as for a click on the row.
      const auto scheme = exclusive_mode_schema(s, key.cfg());
      record_choice(s, buf, c, scheme ? std::optional<std::string_view>(*scheme) : std::nullopt);
    }
  }
  CoreAccess::record_commit_stats(core_, key.cfg(), text, static_cast<uint32_t>(buf.size()), -1, 9);
  return end_with_punct(s, std::move(text), *ch, key.cfg());
}

}  // namespace kavelune::coordinator::modes
