// Chinese and English mode: the switch with what it commits, the status record every client is
// told, the mode indicator and the remembered modes; and the mode changes by name (the client's
// language-bar menu, the toolbar's buttons, the command bar).
#include <algorithm>
#include <array>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/lexicon/s2t.h"

namespace kavelune::coordinator {

namespace {

std::string first_char_modes(std::string_view text) {
  if (text.empty()) return {};
  return std::string(text.substr(0, code_point_at(text, 0).length));
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bridge::ModeChange Coordinator::toggle_mode() {
  KeyTurn own = off_road();
  return toggle_mode(own);
}

bridge::ModeChange Coordinator::toggle_mode(KeyTurn& key) {
  seams_.learning->auto_phrase_terminate("toggle_mode");
  return switch_mode(std::nullopt, key);
}

bridge::ModeChange Coordinator::set_chinese_mode(bool chinese) {
  KeyTurn own = off_road();
  return switch_mode(chinese, own);
}

bridge::ModeChange Coordinator::switch_mode(std::optional<bool> target, KeyTurn& key) {
  // The switch reads the key's snapshot throughout.
  const auto cfg = key.hold.config;
  // A Caps Lock switched off with a toggle means the user wants Chinese, whatever was on.
  const bool caps_cancelled = seams_.resources->cancel_on_mode_switch(*this, key);
  std::string committed;
  // The switch and everything it shows are read in one section, as on Caps Lock's release.
  ModeShown shown = with_input(key, [&](InputState& s) {
    const bool chinese = target.value_or(caps_cancelled || !s.chinese_mode);
    s.chinese_mode = chinese;
    if (cfg->config.input.punct.follow_mode) s.chinese_punct = chinese;
    committed = commit_text_on_switch(s, !chinese, *cfg);
    key.settle(s);  // what follows only shows the change
    return mode_shown_of(s, *cfg);
  });
  save_app_state(shown.status.chinese_mode);
  reset_quote_state();
  seams_.smart_symbol->disarm();
  show_mode_flip(shown, *cfg);
  hide_candidates_now();
  return bridge::ModeChange{std::move(shown.status), std::move(committed)};
}

ModeShown Coordinator::mode_shown_of(const InputState& s, const ConfigBundle& cfg) {
  notify_toolbar(s);
  return {status_of(s, cfg), indicator_text_of(s, cfg), s.caret};
}

void Coordinator::show_mode_change(const ModeShown& shown, const ConfigBundle& cfg) {
  publish_status(shown.status);
  show_mode_indicator_if_new(shown.tip, shown.caret, cfg);
}

void Coordinator::show_mode_flip(const ModeShown& shown, const ConfigBundle& cfg) {
  persist_mode_state({shown.status.chinese_mode, shown.status.full_width, shown.status.chinese_punct}, cfg);
  show_mode_change(shown, cfg);
}

StatusUpdateData Coordinator::flip_mode_flag(ModeFlag flag, KeyTurn& key) {
  const auto cfg = key.hold.config;
  std::optional<ModeShown> shown;
  bool s2t = false;
  StatusUpdateData status = with_input(key, [&](InputState& s) {
    if (flag == ModeFlag::full_width) {
      s.full_width = !s.full_width;
    } else if (flag == ModeFlag::s2t) {
      s.s2t = !s.s2t;
    } else if (s.chinese_mode && !s.caps_lock) {
      s.chinese_punct = !s.chinese_punct;
    } else {
      key.settle(s);  // nothing changes: the section ends the key's input
      return status_of(s, *cfg);
    }
    s2t = s.s2t;
    key.settle(s);  // what follows only shows the change
    shown = mode_shown_of(s, *cfg);
    return shown->status;
  });
  if (!shown) return status;
  if (flag == ModeFlag::s2t) {
    // Not a mode the clients' status carries: the setting is kept and the tip shows it.
    seams_.resources->toggle_s2t(*this, s2t);
    show_mode_indicator_if_new(shown->tip, shown->caret, *cfg);
  } else {
    show_mode_flip(*shown, *cfg);
  }
  return status;
}

std::string Coordinator::typed_text_on_switch(InputState& s, const ConfigBundle& cfg) {
  const ModeInput& in = s.mode_input;
  if (!in.buffer.empty() || !s.mode_text.empty()) {
    // A letter lead (the "z" of the z-key hand-over) was typed as part of the word.
    const bool letter_lead = s.mode_text.empty() && !in.lead.empty() && is_ascii_letter(in.lead[0]);
    const std::string typed = (letter_lead ? in.lead : std::string()) + in.buffer;
    record_commit_stats(cfg, typed, static_cast<uint32_t>(typed.size()), -1, 7);
    return convert_s2t_if(s.s2t, s.mode_text + typed);
  }
  if (in.lead.empty() || cfg.config.input.enter_behavior == "clear") return {};
  record_commit_stats(cfg, in.lead, 0, -1, 2);
  return in.lead;
}

std::string Coordinator::commit_text_on_switch(InputState& s, bool to_english, const ConfigBundle& cfg) {
  seams_.association->exit(s, 2);
  std::string text;
  if (s.exclusive_mode == ExclusiveMode::None) {
    if (to_english && cfg.config.keys.commit_on_switch && (!s.composition.empty() || !s.mode_text.empty())) {
      const std::string typed =
          equals_ignoring_ascii_case(s.raw_input, s.composition) && !s.raw_input.empty() ? s.raw_input : s.composition;
      if (!typed.empty()) record_commit_stats(cfg, typed, static_cast<uint32_t>(typed.size()), -1, 7);
      text = convert_s2t_if(s.s2t, s.mode_text + typed);
    }
    s.mode_list.clear();
    s.mode_text.clear();
    s.composition.clear();
    s.raw_input.clear();
    s.candidates.clear();
    s.preedit.clear();
    s.cursor = 0;
    return text;
  }
  if (s.exclusive_mode == ExclusiveMode::TempEnglish && !s.mode_input.buffer.empty()) {
    text = s.full_width ? lexicon::to_full_width(s.mode_input.buffer) : s.mode_input.buffer;
    // Counted as the mode's own commit is: a switch that delivers it by push has no reply for
    // the bookkeeping to count.
    record_commit_stats(cfg, text, 0, -1, 3);
  } else if ((s.exclusive_mode == ExclusiveMode::TempPinyin || s.exclusive_mode == ExclusiveMode::Mix) && to_english &&
             cfg.config.keys.commit_on_switch) {
    text = typed_text_on_switch(s, cfg);
  }
  seams_.modes->reset_exclusive_modes(s);
  s.exclusive_mode = ExclusiveMode::None;
  hide_candidates_now(s);
  return text;
}

StatusUpdateData Coordinator::status_of(const InputState& s, const ConfigBundle& cfg) {
  StatusUpdateData st;
  st.chinese_mode = s.chinese_mode;
  st.full_width = s.full_width;
  st.chinese_punct = s.chinese_punct;
  st.toolbar_visible = s.toolbar_visible;
  st.caps_lock = s.caps_lock;
  if (s.chinese_mode && !s.caps_lock) {
    st.icon_label = first_char_modes(engines_->schema_icon_label(engines_->current_schema_id()));
    if (st.icon_label.empty()) st.icon_label = "中";
  } else {
    st.icon_label = s.caps_lock ? "A" : "英";
  }
  for (const HotkeyEntry& e : cfg.key_down_hotkeys) st.key_down_hotkeys.push_back(e.code);
  for (const HotkeyEntry& e : cfg.key_up_hotkeys) st.key_up_hotkeys.push_back(e.code);
  return st;
}

StatusUpdateData Coordinator::build_status_update() {
  KeyTurn own = off_road();
  return build_status_update(own);
}

StatusUpdateData Coordinator::build_status_update(KeyTurn& key) {
  if (key.holds_input()) return status_of(input_, key.cfg());
  return with_input(key, [&](const InputState& s) { return status_of(s, key.cfg()); });
}

void Coordinator::broadcast_status() { publish_status(build_status_update()); }

void Coordinator::publish_status(const StatusUpdateData& status) {
  if (parts_.push) parts_.push->broadcast(bridge::encode_status(bridge::reply::kStatusBroadcast, status, false));
  // The language-bar icon shows the same modes.
  seams_.menu->publish_langbar_icon(status);
}

std::string Coordinator::indicator_text_of(const InputState& s, const ConfigBundle& cfg) {
  const auto& items = cfg.config.ui.status.items;
  auto shown = [&](std::string_view item) {
    return items.empty() || std::find(items.begin(), items.end(), item) != items.end();
  };
  std::vector<std::string> parts;
  if (s.caps_lock && shown("caps")) {
    parts.emplace_back("A");
  } else if (shown("schema")) {
    if (s.chinese_mode) {
      const std::string id = engines_->current_schema_id();
      std::string name;
      if (cfg.config.ui.status.schema_name_style == "short") name = engines_->schema_icon_label(id);
      if (name.empty()) name = engines_->schema_name(id);
      parts.push_back(name.empty() ? "中" : name);
    } else {
      parts.emplace_back("英");
    }
  }
  if (shown("punct")) parts.emplace_back(s.chinese_mode && !s.caps_lock && s.chinese_punct ? "。" : ".");
  if (s.full_width && shown("full_width")) parts.emplace_back("全");
  if (s.s2t && shown("s2t")) parts.emplace_back("繁");
  std::string text;
  for (const std::string& p : parts) {
    if (!text.empty()) text += ' ';
    text += p;
  }
  return text;
}

std::pair<std::string, CaretState> Coordinator::mode_indicator_now(const ConfigBundle& cfg) {
  KeyTurn section = off_road();
  lock_input(section);
  return {indicator_text_of(input_, cfg), input_.caret};
}

void Coordinator::refresh_mode_indicator() { refresh_mode_indicator(*config_snapshot()); }

void Coordinator::refresh_mode_indicator(const ConfigBundle& cfg) {
  const auto [text, caret] = mode_indicator_now(cfg);
  show_mode_indicator_if_new(text, caret, cfg);
}

void Coordinator::show_mode_indicator_if_new(const std::string& text, const CaretState& caret, const ConfigBundle& cfg) {
  {
    std::lock_guard lock(mode_tip_mutex_);
    if (text == mode_tip_text_) return;
  }
  show_mode_indicator(text, caret, cfg);
}

void Coordinator::show_mode_indicator(const std::string& text, const CaretState& caret, const ConfigBundle& cfg) {
  const auto& st = cfg.config.ui.status;
  if (!st.enabled || trim(text).empty()) return;
  const PlacedCaret placed = place_caret(caret.x, caret.y, caret.height);
  StatusTip tip;
  tip.text = text;
  tip.x = placed.x;
  tip.y = placed.y;
  tip.height = placed.height;
  tip.duration_ms = equals_ignoring_ascii_case(st.display_mode, "always") ? 0 : static_cast<uint64_t>(st.duration < 2 ? 1 : st.duration);
  tip.fixed_position = equals_ignoring_ascii_case(st.position_mode, "fixed");
  tip.offset_x = st.offset_x;
  tip.offset_y = st.offset_y;
  tip.custom_x = st.custom_x;
  tip.custom_y = st.custom_y;
  ui().show_status_tip(std::move(tip));
  std::lock_guard lock(mode_tip_mutex_);
  mode_tip_text_ = text;
}

void Coordinator::persist_mode_state(std::array<bool, 3> modes, const ConfigBundle& cfg) {
  {
    std::lock_guard lock(persisted_mutex_);
    persisted_modes_ = modes;
  }
  if (!cfg.config.input.default_.remember_last_state || !parts_.local_data_dir) return;
  // A failed save is dropped: the running state keeps the new modes.
  (void)config::RuntimeState::update(*parts_.local_data_dir, [&](config::RuntimeState& state) {
    state.last_chinese_mode = modes[0];
    state.last_full_width = modes[1];
    state.last_chinese_punct = modes[2];
  });
}

void Coordinator::close_menu_if_open(InputState& s) {
  if (!s.menu_open) return;
  s.menu_open = false;
  s.menu_opened_at.reset();
  ui(s).close_menu();
}

std::optional<StatusUpdateData> Coordinator::handle_menu_command(std::string_view command) {
  log::info(kLogTarget, "Menu command: {}", command);
  KeyTurn own = off_road();
  if (command == "toggle_mode") {
    // The composition is committed under keys.commit_on_switch and reaches the client, as it
    // does for the hotkey.
    if (auto status = seams_.resources->toggle_mode_delivering(*this)) return status;
  } else if (command == "toggle_width") {
    return flip_mode_flag(ModeFlag::full_width, own);
  } else if (command == "toggle_punct") {
    return flip_mode_flag(ModeFlag::punct, own);
  } else if (command == "toggle_s2t") {
    return flip_mode_flag(ModeFlag::s2t, own);
  } else if (command == "switch_engine") {
    if (auto next = engines_->cycle_schema()) {
      if (auto status = seams_.resources->activate_schema(*this, *next, "Cycled to schema")) return status;
    }
  } else {
    return std::nullopt;
  }
  return build_status_update(own);
}

}  // namespace kavelune::coordinator
