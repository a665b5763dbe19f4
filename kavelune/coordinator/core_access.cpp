#include "kavelune/coordinator/core_access.h"

#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/config/config_load.h"
#include "kavelune/coordinator/command_candidates.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/punct_rules.h"

namespace kavelune::coordinator {

std::string CoreAccess::composition(Coordinator& c) {
  KeyTurn section = c.off_road();
  c.lock_input(section);
  return c.input_.composition;
}

bool CoreAccess::chinese_mode(Coordinator& c) {
  KeyTurn section = c.off_road();
  c.lock_input(section);
  return c.input_.chinese_mode;
}

bool CoreAccess::push_to_active(Coordinator& c, bridge::ByteView message) {
  if (!c.parts_.push) return false;
  return bridge::push_commit(*c.parts_.push, message);
}

uint64_t CoreAccess::active_client(Coordinator& c) { return c.parts_.push ? c.parts_.push->active_token() : 0; }
platform::ForegroundQueries& CoreAccess::desktop(Coordinator& c) { return *c.host_->desktop; }


config::ConfigFolders CoreAccess::config_folders(Coordinator& c) {
  return {c.parts_.system_data_dir, c.parts_.user_data_dir};
}

std::vector<std::string> CoreAccess::commit_history_texts(Coordinator& c) { return c.commit_history_->snapshot(); }

host::AppRuleState CoreAccess::app_rule(Coordinator& c) {
  std::lock_guard lock(c.host_->rule_mutex);
  return c.host_->rule;
}

std::array<std::string, 3> CoreAccess::host_texts(Coordinator& c) {
  std::lock_guard lock(c.host_texts_mutex_);
  return c.host_context_texts_;
}

void CoreAccess::note_commit(Coordinator& c, std::string_view text, uint64_t client) {
  const uint64_t n = kavelune::utf16_length(text);
  if (n == 0) return;
  c.last_commit_client_.store(client);
  c.last_commit_utf16_len_.store(n);
}

CoreAccess::LastCommit CoreAccess::take_last_commit(Coordinator& c) {
  LastCommit last;
  last.client = c.last_commit_client_.load();
  last.units = c.last_commit_utf16_len_.exchange(0);
  return last;
}

bool CoreAccess::flip_vertical(Coordinator& c) {
  const bool now = !c.vertical_.load();
  c.vertical_.store(now);
  KeyTurn section = c.off_road();
  c.lock_input(section);
  c.sync_vertical_layout(c.input_, section.cfg());
  return now;
}

uint8_t CoreAccess::advance_preedit_display(Coordinator& c) {
  const uint8_t now = static_cast<uint8_t>((c.preedit_display_.load() + 1) % 3);
  c.preedit_display_.store(now);
  return now;
}

bool CoreAccess::flip_hide_window(Coordinator& c) {
  const bool now = !c.hide_window_.load();
  c.hide_window_.store(now);
  if (now) {
    c.hover_.store(-1);
    c.ui().hide_candidates();
  }
  return now;
}

bool CoreAccess::flip_toolbar(Coordinator& c) {
  KeyTurn section = c.off_road();
  c.lock_input(section);
  c.input_.toolbar_visible = !c.input_.toolbar_visible;
  c.notify_toolbar(c.input_);
  return c.input_.toolbar_visible;
}

void CoreAccess::show_mode_indicator(Coordinator& c, const std::string& text) {
  CaretState caret;
  {
    KeyTurn section = c.off_road();
    c.lock_input(section);
    caret = c.input_.caret;
  }
  c.show_mode_indicator(text, caret, *c.config_snapshot());
}

void CoreAccess::show_mode_indicator(Coordinator& c, const std::string& text, KeyTurn& key) {
  const CaretState caret = c.with_input(key, [](const InputState& s) { return s.caret; });
  c.show_mode_indicator(text, caret, key.cfg());
}

bool CoreAccess::menu_command(Coordinator& c, std::string_view command) {
  return c.handle_menu_command(command).has_value();
}

void CoreAccess::notify_toolbar(Coordinator& c) {
  KeyTurn section = c.off_road();
  c.lock_input(section);
  c.notify_toolbar(c.input_);
}

void CoreAccess::sync_vertical_layout(Coordinator& c) {
  KeyTurn section = c.off_road();
  c.lock_input(section);
  c.sync_vertical_layout(c.input_, section.cfg());
}


void CoreAccess::mark_menu_open(Coordinator& c) {
  KeyTurn section = c.off_road();
  c.lock_input(section);
  c.input_.menu_open = true;
  c.input_.menu_opened_at = c.now();
}

void CoreAccess::push_pair(Coordinator& c, std::string left, std::string right, int32_t jump, uint64_t owner) {
  std::lock_guard lock(c.pairs_mutex_);
  if (c.pairs_->rows.empty()) c.pairs_->owner = owner;
  c.pairs_->push(std::move(left), std::move(right), jump);
}

std::pair<size_t, uint64_t> CoreAccess::pairs(Coordinator& c) {
  std::lock_guard lock(c.pairs_mutex_);
  return {c.pairs_->rows.size(), c.pairs_->owner};
}

bool CoreAccess::toolbar_visible(Coordinator& c) {
  KeyTurn section = c.off_road();
  c.lock_input(section);
  return c.input_.toolbar_visible;
}

}  // namespace kavelune::coordinator
