// kavelune/bridge/deferred_handler.h: the handler the bridge serves from start-up. It answers
// every operation neutrally until the service core is installed, then forwards to it, so the
// pipes can accept clients during the seconds the core needs to load.
#pragma once

#include <memory>
#include <shared_mutex>

#include "kavelune/bridge/handler.h"

namespace kavelune::bridge {

class DeferredHandler final : public Handler {
 public:
  DeferredHandler() = default;

  // Waits until every forwarded call in progress has returned, then forwards all later calls to
  // `real`; a previously installed handler is dropped.
  void install(std::shared_ptr<Handler> real);

  KeyAction handle_key_event(const KeyEvent& event) override;
  bool preedit_in_candidate_window() override;
  KeyAction on_key_event(const KeyEvent& event) override;
  // Before installation only logs: the early connection is not replayed, the client's first
  // focus message does that work.
  void on_client_connected(uint32_t pid) override;
  FocusGainedResult handle_focus_gained(const FocusGainedEvent& event) override;
  void handle_focus_lost(uint64_t token, uint8_t reason) override;
  std::optional<StatusUpdateData> handle_focus_process(uint64_t token) override;
  void handle_ime_deactivated(uint64_t token) override;
  void set_context_flags(uint32_t flags) override;
  ModeChange toggle_mode() override;
  ModeChange set_chinese_mode(bool chinese) override;
  std::optional<StatusUpdateData> handle_menu_command(std::string_view command) override;
  void reset_input_state() override;
  void handle_caret_update(const CaretReport& caret) override;
  void handle_focus_gained_caret(const CaretReport& caret) override;
  void caret_pending() override;
  void caret_probe(const CaretReport& caret) override;
  void selection_changed(uint16_t value) override;
  std::optional<CommitReply> handle_commit_request(const CommitRequest& request) override;
  void report_host_render_failure(uint32_t reason) override;
  void show_menu_at(int32_t x, int32_t y) override;
  void record_host_commit_stats(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) override;
  void handle_candidate_click(int32_t index) override;
  void handle_candidate_scroll(int32_t wheel_delta) override;
  void handle_candidate_hover(int32_t index) override;
  void handle_extension(std::string_view kind, std::span<const uint8_t> data) override;
  std::string describe() override;
  void handle_menu_action_id(uint32_t menu_id) override;
  void handle_candidate_context_menu(uint32_t index, std::string_view action) override;
  void set_host_diag_text(std::string_view first, std::string_view second, std::string_view third) override;
  FocusState focus_initial_state(uint64_t token) override;
  void set_input_scope(uint32_t pid, bool disabled, uint8_t reserved, uint64_t scope) override;
  void update_host_diag(const HostDiagRecord& record) override;

 private:
  // Calls `op` on the installed handler under the read lock, held for the whole call so that
  // `install` never interleaves with a half-forwarded call; `neutral` answers before that.
  template <typename Op, typename Neutral>
  auto forward(Op&& op, Neutral&& neutral) {
    std::shared_lock lock(mutex_);
    if (real_) return op(*real_);
    return neutral();
  }

  std::shared_mutex mutex_;
  std::shared_ptr<Handler> real_;
};

}  // namespace kavelune::bridge
