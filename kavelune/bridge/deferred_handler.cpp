#include "kavelune/bridge/deferred_handler.h"

#include <mutex>
#include <utility>

#include "kavelune/base/log.h"

namespace kavelune::bridge {
namespace {

constexpr std::string_view kTarget = "kavelune::bridge";

auto nothing() {
  return [] {};
}

}  // namespace

void DeferredHandler::install(std::shared_ptr<Handler> real) {
  log::info(kTarget, "DeferredHandler: switching to real handler");
  std::shared_ptr<Handler> previous;
  {
    std::unique_lock lock(mutex_);
    previous = std::exchange(real_, std::move(real));
  }
  // `previous` goes here, outside the lock, in case its destructor is slow.
}

KeyAction DeferredHandler::handle_key_event(const KeyEvent& event) {
  return forward([&](Handler& h) { return h.handle_key_event(event); }, [] { return KeyAction{PassThrough{}}; });
}

bool DeferredHandler::preedit_in_candidate_window() {
  return forward([](Handler& h) { return h.preedit_in_candidate_window(); }, [] { return false; });
}

KeyAction DeferredHandler::on_key_event(const KeyEvent& event) {
  return forward([&](Handler& h) { return h.on_key_event(event); }, [] { return KeyAction{PassThrough{}}; });
}

void DeferredHandler::on_client_connected(uint32_t pid) {
  bool installed;
  {
    std::shared_lock lock(mutex_);
    installed = real_ != nullptr;
  }
  if (!installed) {
    log::debug(kTarget,
               "DeferredHandler: 未就绪期间收到连接 pid={}，per-app 规则预热被跳过（真实 FOCUS_GAINED 兜底）", pid);
  }
  // The core may have arrived in between; then it still gets the call.
  forward([&](Handler& h) { h.on_client_connected(pid); }, nothing());
}

FocusGainedResult DeferredHandler::handle_focus_gained(const FocusGainedEvent& event) {
  return forward([&](Handler& h) { return h.handle_focus_gained(event); }, [] { return FocusGainedResult{}; });
}

void DeferredHandler::handle_focus_lost(uint64_t token, uint8_t reason) {
  forward([&](Handler& h) { h.handle_focus_lost(token, reason); }, nothing());
}

std::optional<StatusUpdateData> DeferredHandler::handle_focus_process(uint64_t token) {
  return forward([&](Handler& h) { return h.handle_focus_process(token); },
                 [] { return std::optional<StatusUpdateData>{}; });
}

void DeferredHandler::handle_ime_deactivated(uint64_t token) {
  forward([&](Handler& h) { h.handle_ime_deactivated(token); }, nothing());
}

void DeferredHandler::set_context_flags(uint32_t flags) {
  forward([&](Handler& h) { h.set_context_flags(flags); }, nothing());
}

ModeChange DeferredHandler::toggle_mode() {
  return forward([](Handler& h) { return h.toggle_mode(); }, [] { return ModeChange{}; });
}

ModeChange DeferredHandler::set_chinese_mode(bool chinese) {
  return forward([&](Handler& h) { return h.set_chinese_mode(chinese); }, [] { return ModeChange{}; });
}

std::optional<StatusUpdateData> DeferredHandler::handle_menu_command(std::string_view command) {
  return forward([&](Handler& h) { return h.handle_menu_command(command); },
                 [] { return std::optional<StatusUpdateData>{}; });
}

void DeferredHandler::reset_input_state() {
  forward([](Handler& h) { h.reset_input_state(); }, nothing());
}

void DeferredHandler::handle_caret_update(const CaretReport& caret) {
  forward([&](Handler& h) { h.handle_caret_update(caret); }, nothing());
}

void DeferredHandler::handle_focus_gained_caret(const CaretReport& caret) {
  forward([&](Handler& h) { h.handle_focus_gained_caret(caret); }, nothing());
}

void DeferredHandler::caret_pending() {
  forward([](Handler& h) { h.caret_pending(); }, nothing());
}

void DeferredHandler::caret_probe(const CaretReport& caret) {
  forward([&](Handler& h) { h.caret_probe(caret); }, nothing());
}

void DeferredHandler::selection_changed(uint16_t value) {
  forward([&](Handler& h) { h.selection_changed(value); }, nothing());
}

std::optional<CommitReply> DeferredHandler::handle_commit_request(const CommitRequest& request) {
  return forward([&](Handler& h) { return h.handle_commit_request(request); },
                 [] { return std::optional<CommitReply>{}; });
}

void DeferredHandler::report_host_render_failure(uint32_t reason) {
  forward([&](Handler& h) { h.report_host_render_failure(reason); }, nothing());
}

void DeferredHandler::show_menu_at(int32_t x, int32_t y) {
  forward([&](Handler& h) { h.show_menu_at(x, y); }, nothing());
}

void DeferredHandler::record_host_commit_stats(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  forward([&](Handler& h) { h.record_host_commit_stats(c1, c2, c3, c4); }, nothing());
}

void DeferredHandler::handle_candidate_click(int32_t index) {
  forward([&](Handler& h) { h.handle_candidate_click(index); }, nothing());
}

void DeferredHandler::handle_candidate_scroll(int32_t wheel_delta) {
  forward([&](Handler& h) { h.handle_candidate_scroll(wheel_delta); }, nothing());
}

void DeferredHandler::handle_candidate_hover(int32_t index) {
  forward([&](Handler& h) { h.handle_candidate_hover(index); }, nothing());
}

void DeferredHandler::handle_extension(std::string_view kind, std::span<const uint8_t> data) {
  forward([&](Handler& h) { h.handle_extension(kind, data); },
          [&] { log::debug(kTarget, "未处理的扩展消息 kind={}", kind); });
}

std::string DeferredHandler::describe() {
  return forward([](Handler& h) { return h.describe(); }, [] { return std::string(); });
}

void DeferredHandler::handle_menu_action_id(uint32_t menu_id) {
  forward([&](Handler& h) { h.handle_menu_action_id(menu_id); }, nothing());
}

void DeferredHandler::handle_candidate_context_menu(uint32_t index, std::string_view action) {
  forward([&](Handler& h) { h.handle_candidate_context_menu(index, action); }, nothing());
}

void DeferredHandler::set_host_diag_text(std::string_view first, std::string_view second, std::string_view third) {
  forward([&](Handler& h) { h.set_host_diag_text(first, second, third); }, nothing());
}

FocusState DeferredHandler::focus_initial_state(uint64_t token) {
  return forward([&](Handler& h) { return h.focus_initial_state(token); },
                 [] { return FocusState{.chinese_mode = true, .full_width = false}; });
}

void DeferredHandler::set_input_scope(uint32_t pid, bool disabled, uint8_t reserved, uint64_t scope) {
  forward([&](Handler& h) { h.set_input_scope(pid, disabled, reserved, scope); }, nothing());
}

void DeferredHandler::update_host_diag(const HostDiagRecord& record) {
  forward([&](Handler& h) { h.update_host_diag(record); }, nothing());
}

}  // namespace kavelune::bridge
