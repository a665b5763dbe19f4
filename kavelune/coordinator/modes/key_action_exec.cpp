// Carrying out a key's binding: entering the bound mode from an idle key or while composing
// (committing first), the released side modifiers, and the actions dispatched without the
// input lock.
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
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator::modes {

using Outcome = KeyActionResolution::Outcome;

KeyAction ModesFeature::build_commit_then_mode_reply(std::string commit, std::string composition, const ConfigBundle& cfg) {
  if (composition.empty()) return plain_commit(std::move(commit));
  if (cfg.config.input.top_commit_mode == config::TopCommitMode::direct_commit) {
    return bridge::CommitThenDeferComposition{std::move(commit), std::move(composition), 150};
  }
  return bridge::InsertText{std::move(commit), std::move(composition), false, true, true};
}

std::optional<std::string> ModesFeature::take_pending_commit(InputState& s, bool counted, const ConfigBundle& cfg) {
  std::string pending = CoreAccess::take_mode_text(core_, s);
  if (auto i = highlighted(s, cfg)) {
    const Candidate c = s.candidates[*i];
    record_choice(s, s.composition, c, std::nullopt);
    if (counted) {
      CoreAccess::record_commit_stats(core_, cfg, c.text, static_cast<uint32_t>(s.composition.size()),
                                      static_cast<int32_t>(page_row(s, *i, cfg)), 0);
    }
    return pending + c.text;
  }
  if (pending.empty()) return std::nullopt;
  return pending;
}

KeyAction ModesFeature::commit_and_enter(InputState& s, bool counted, const ConfigBundle& cfg,
                                         const std::function<KeyAction()>& enter) {
  if (auto i = highlighted(s, cfg); i && is_command(s.candidates[*i])) return CoreAccess::run_command_candidate(core_, s, s.candidates[*i]);
  std::optional<std::string> committed = take_pending_commit(s, counted, cfg);
  KeyAction reply = enter();
  if (!committed) return reply;
  return build_commit_then_mode_reply(std::move(*committed), s.preedit, cfg);
}

bool ModesFeature::key_opens_mode(uint32_t vk, const ConfigBundle& cfg) {
  // One look at the binding answers what special_index_for_key and mix_index_for_key would.
  const auto binding = letter_key_action(vk, cfg);
  if (!binding) return false;
  switch (binding->kind.tag) {
    case KeyTag::TempPinyin:
    case KeyTag::TempEnglish: return true;
    case KeyTag::Special: {
      const auto index = core_.engines().schema_index(binding->kind.arg);
      return index && *index <= 255;
    }
    case KeyTag::Mix: return find_mix_mode_index(binding->kind.arg, cfg).has_value();
    default: return false;
  }
}

std::optional<bridge::StatusUpdateData> ModesFeature::dispatch_key_actions(const KeyActionKind& kind, uint32_t vk,
                                                                          KeyTurn& key) {
  if (kind.tag == KeyTag::ToggleSchema) {
    if (!core_.engines().engine_for(kind.arg)) {
      log::warn(kLogTarget, "key_actions: toggle_schema 目标 {} 加载失败，不动作", kind.arg);
      return std::nullopt;
    }
    log::debug(kLogTarget, "key_actions: toggle_schema -> {}", kind.arg);
    if (auto shown = toggle_schema(kind.arg, vk, key)) return shown;
    return core_.build_status_update(key);
  }
  if (kind.tag == KeyTag::Builtin) {
    auto reply = run_hotkey(kind.arg, key);
    if (reply && std::holds_alternative<bridge::StatusUpdate>(*reply)) {
      log::debug(kLogTarget, "key_actions: dispatch {}", kind.arg);
      return std::get<bridge::StatusUpdate>(*reply).status;
    }
    log::warn(kLogTarget, "key_actions: 动作 {} 未被 dispatch_hotkey 接受，不动作", kind.arg);
  }
  return std::nullopt;
}

std::optional<KeyAction> ModesFeature::apply_key_action(InputState& s, const KeyActionKind& kind, uint32_t vk, const ConfigBundle& cfg) {
  switch (kind.tag) {
    case KeyTag::TempPinyin: {
      const auto scheme = core_.engines().temp_pinyin_schema();
      if (!scheme) return std::nullopt;
      KeyAction reply =
          enter_mode(s, {.mode = ExclusiveMode::TempPinyin, .lead = lead_text(vk, "`"), .scheme = *scheme}, cfg);
      log::debug(kLogTarget, "key_action: entered temp pinyin");
      return reply;
    }
    case KeyTag::TempEnglish: {
      if (!cfg.config.input.temp_english.enabled) return std::nullopt;
      KeyAction reply = enter_mode(s, {.mode = ExclusiveMode::TempEnglish, .lead = lead_text(vk, "")}, cfg);
      log::debug(kLogTarget, "key_action: entered temp English");
      return reply;
    }
    case KeyTag::Mix: {
      const auto index = find_mix_mode_index(kind.arg, cfg);
      if (!index || !mix_mode_enterable(*index, cfg)) return std::nullopt;
      log::debug(kLogTarget, "key_action: entering mix idx={}", *index);
      return enter_mix_mode(s, *index, vk, cfg);
    }
    case KeyTag::Special: {
      const auto index = core_.engines().schema_index(kind.arg);
      if (!index || *index > 255 || !special_enterable(*index)) return std::nullopt;
      log::debug(kLogTarget, "key_action: entering special idx={}", *index);
      return enter_special_mode(s, static_cast<uint8_t>(*index), vk, cfg);
    }
    case KeyTag::ToggleSchema:
      log::warn(kLogTarget, "key_actions: toggle_schema:{} 只能绑修饰键（无字符键），此处忽略", kind.arg);
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<KeyAction> ModesFeature::start_mode_on_idle_key(InputState& s, const KeyEvent& ev,
                                                              const ConfigBundle& cfg) {
  if (!s.composition.empty()) return std::nullopt;
  if (!s.candidates.empty() && is_association_list(s)) return std::nullopt;
  const bool modifiers = (ev.modifiers & 0xF) != 0;
  if (s.mode_text.empty() && s.candidates.empty() && !has_ctrl_alt_win(ev) && key_opens_mode(ev.vk, cfg)) {
    if (auto ch = vk_to_char(ev.vk, has_shift(ev))) {
      if (auto r = CoreAccess::seams(core_).smart_symbol->on_trigger(s, *ch, static_cast<uint16_t>(ev.key_word3 >> 16), cfg)) return r;
    }
  }
  const auto& te = cfg.config.input.temp_english;
  if (s.candidates.empty() && te.enabled && (ev.modifiers & 0xF) == kModShift && ev.vk >= 'A' && ev.vk <= 'Z') {
    std::string letter(1, static_cast<char>(ev.vk));
    if (te.shift_behavior == "direct_commit") {
      return plain_commit(s.full_width ? lexicon::to_full_width(letter) : letter);
    }
    KeyAction reply = enter_mode(s, {.mode = ExclusiveMode::TempEnglish, .typed = std::move(letter)}, cfg);
    log::debug(kLogTarget, "Entered temp English mode (buf_len={})", s.mode_input.buffer.size());
    return reply;
  }
  if (!modifiers) {
    const KeyActionResolution r = resolve_key_action(ev.vk, cfg);
    if (r.outcome == Outcome::Act) {
      if (auto reply = apply_key_action(s, r.kind, ev.vk, cfg)) {
        hijack_.reset();
        return reply;
      }
    }
  }
  return std::nullopt;
}

std::optional<KeyAction> ModesFeature::handle_mode_key_action(InputState& s, const KeyActionKind& kind, uint32_t vk, const ConfigBundle& cfg) {
  switch (kind.tag) {
    case KeyTag::TempPinyin: {
      const auto scheme = core_.engines().temp_pinyin_schema();
      if (!scheme) return std::nullopt;
      return commit_and_enter_temp_pinyin(s, vk, *scheme, cfg);
    }
    case KeyTag::TempEnglish: {
      if (!cfg.config.input.temp_english.enabled) return std::nullopt;
      std::optional<std::string> commit = take_pending_commit(s, false, cfg);
      s.composition.clear();
      s.raw_input.clear();
      s.cursor = 0;
      s.candidates.clear();
      auto reply = apply_key_action(s, kind, vk, cfg);
      if (!reply) return std::nullopt;
      if (!commit) return reply;
      const auto* update = std::get_if<bridge::UpdateComposition>(&*reply);
      return build_commit_then_mode_reply(std::move(*commit), update ? update->text : s.preedit, cfg);
    }
    case KeyTag::Mix: {
      const auto index = find_mix_mode_index(kind.arg, cfg);
      if (!index || !mix_mode_enterable(*index, cfg)) return std::nullopt;
      return commit_and_enter_mix(s, *index, vk, cfg);
    }
    case KeyTag::Special: {
      const auto index = core_.engines().schema_index(kind.arg);
      if (!index || *index > 255 || !special_enterable(*index)) return std::nullopt;
      return commit_and_enter_special(s, static_cast<uint8_t>(*index), vk, cfg);
    }
    default: return std::nullopt;
  }
}

std::optional<KeyAction> ModesFeature::default_letter_action(InputState& s, uint32_t vk, const ConfigBundle& cfg) {
  if (auto index = special_index_for_key(vk, cfg); index && special_enterable(*index)) {
    return commit_and_enter_special(s, *index, vk, cfg);
  }
  if (auto index = mix_index_for_key(vk, cfg); index && mix_mode_enterable(*index, cfg)) return commit_and_enter_mix(s, *index, vk, cfg);
  const auto binding = letter_key_action(vk, cfg);
  if (binding && binding->kind.tag == KeyTag::TempPinyin) {
    if (auto scheme = core_.engines().temp_pinyin_schema()) return commit_and_enter_temp_pinyin(s, vk, *scheme, cfg);
  }
  return std::nullopt;
}

// Steps of the key roads and the seam's lead-key entry.

std::optional<KeyAction> ModesFeature::idle_key_step(ModeKey& key) { return start_mode_on_idle_key(key.state(), key.ev(), key.cfg()); }

std::optional<KeyAction> ModesFeature::key_action(InputState& s, const KeyEvent& ev, const ConfigBundle& cfg) {
  const KeyActionResolution r = resolve_key_action(ev.vk, cfg);
  switch (r.outcome) {
    case Outcome::NotBound: return default_letter_action(s, ev.vk, cfg);
    case Outcome::Ignored: return std::nullopt;
    case Outcome::Act: return handle_mode_key_action(s, r.kind, ev.vk, cfg);
  }
  return std::nullopt;
}

// The bound action runs with the input released: it locks the input itself.
std::optional<KeyAction> ModesFeature::modifier_step(ModeKey& key) {
  const KeyEvent& ev = key.ev();
  auto kind = modifier_key_action(!key.state().composition.empty(), ev.vk, ev.modifiers, key.cfg());
  if (!kind) return std::nullopt;
  return key.without_input([&] { return dispatch_key_action(kind->arg, ev.vk, key.turn()); });
}

std::optional<KeyAction> ModesFeature::dispatch_key_action(std::string_view action, uint32_t vk, KeyTurn& key) {
  KeyActionKind kind{KeyTag::Builtin, std::string(action)};
  if (auto status = dispatch_key_actions(kind, vk, key)) return bridge::StatusUpdate{std::move(*status)};
  return std::nullopt;
}

// In the released key's section: a mode it enters reads the key's snapshot and counts its commit
// in the key's record (so the bookkeeping after the road does not count it again), and an action
// that takes the input mutex for the key takes that section over.
std::optional<KeyAction> ModesFeature::modifier_up_step(ModeKey& key) {
  const KeyEvent& ev = key.ev();
  const KeyActionResolution r = resolve_key_action(ev.vk, key.cfg());
  if (r.outcome == Outcome::NotBound) {
    std::optional<ToggleSource> back;
    {
      std::lock_guard lock(toggle_mutex_);
      if (toggle_ && toggle_->trigger_vk == ev.vk && toggle_->generation == core_.engines().switch_count()) {
        back = std::move(toggle_);
        toggle_.reset();
      }
    }
    if (!back) return std::nullopt;
    log::debug(kLogTarget, "toggle_schema: 回程 -> {}", back->source);
    auto shown = resources::switch_schema_to(core_, back->source, key.turn());
    return bridge::StatusUpdate{shown ? std::move(*shown) : core_.build_status_update(key.turn())};
  }
  if (r.outcome == Outcome::Ignored) {
    log::debug(kLogTarget, "bound modifier key_up 0x{:02X} 让位（多为显式 none）", ev.vk);
    return bridge::Consumed{};
  }
  if (r.kind.tag == KeyTag::ToggleSchema || r.kind.tag == KeyTag::Builtin) {
    if (auto status = dispatch_key_actions(r.kind, ev.vk, key.turn())) return bridge::StatusUpdate{std::move(*status)};
    return std::nullopt;
  }
  InputState& s = key.state();
  if (!s.chinese_mode || s.exclusive_mode != ExclusiveMode::None) return std::nullopt;
  if (!s.composition.empty()) return handle_mode_key_action(s, r.kind, ev.vk, key.cfg());
  return apply_key_action(s, r.kind, ev.vk, key.cfg());
}

}  // namespace kavelune::coordinator::modes
