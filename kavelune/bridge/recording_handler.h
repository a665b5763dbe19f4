// kavelune/bridge/recording_handler.h: a Handler for tests and the fuzz target. It writes one
// line per call and answers with whatever the test put in its fields; not part of the library.
// Connections call it from threads of their own (the fuzz target's overlap), so the lines are
// written under a lock; a test reads `calls` once the connections it made are done.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kavelune/bridge/handler.h"

namespace kavelune::bridge::testing {

class RecordingHandler : public Handler {
 public:
  // Answers.
  KeyAction key_action = PassThrough{};
  ModeChange mode_change;
  std::optional<StatusUpdateData> status;
  std::optional<CommitReply> commit_reply;
  FocusState focus_state{.chinese_mode = false, .full_width = true};
  bool throws = false;  // every operation throws instead

  std::vector<std::string> calls;

  KeyAction handle_key_event(const KeyEvent& e) override {
    note("handle_key_event vk={}", e.vk);
    return key_action;
  }
  bool preedit_in_candidate_window() override {
    note("preedit_in_candidate_window");
    return false;
  }
  KeyAction on_key_event(const KeyEvent& e) override {
    note("on_key_event vk={:#x} w2={:#x} mods={} w3={:#x} type={} toggles={}", e.vk, e.key_word2, e.modifiers,
         e.key_word3, e.event_type, e.toggles);
    return key_action;
  }
  void on_client_connected(uint32_t pid) override { note("on_client_connected pid={}", pid); }
  FocusGainedResult handle_focus_gained(const FocusGainedEvent& e) override {
    note("handle_focus_gained token={:#x} scope={:#x} caret={} source={} extra={} disabled={} flag2={} text='{}'",
         e.token, e.scope, e.caret, e.caret_source, e.focus_extra, e.input_disabled, e.focus_flag2, e.process_text);
    return {};
  }
  void handle_focus_lost(uint64_t token, uint8_t reason) override {
    note("handle_focus_lost token={:#x} reason={}", token, reason);
  }
  std::optional<StatusUpdateData> handle_focus_process(uint64_t token) override {
    note("handle_focus_process token={:#x}", token);
    return status;
  }
  void handle_ime_deactivated(uint64_t token) override { note("handle_ime_deactivated token={:#x}", token); }
  void set_context_flags(uint32_t flags) override { note("set_context_flags {:#x}", flags); }
  ModeChange toggle_mode() override {
    note("toggle_mode");
    return mode_change;
  }
  ModeChange set_chinese_mode(bool chinese) override {
    note("set_chinese_mode {}", chinese);
    return mode_change;
  }
  std::optional<StatusUpdateData> handle_menu_command(std::string_view command) override {
    note("handle_menu_command '{}'", command);
    return status;
  }
  void reset_input_state() override { note("reset_input_state"); }
  void handle_caret_update(const CaretReport& c) override { note("handle_caret_update {}", caret(c)); }
  void handle_focus_gained_caret(const CaretReport& c) override { note("handle_focus_gained_caret {}", caret(c)); }
  void caret_pending() override { note("caret_pending"); }
  void caret_probe(const CaretReport& c) override { note("caret_probe {}", caret(c)); }
  void selection_changed(uint16_t value) override { note("selection_changed {}", value); }
  std::optional<CommitReply> handle_commit_request(const CommitRequest& r) override {
    note("handle_commit_request key={:#x} word={:#x} text='{}'", r.key, r.request_word, r.text);
    return commit_reply;
  }
  void report_host_render_failure(uint32_t reason) override { note("report_host_render_failure {}", reason); }
  void show_menu_at(int32_t x, int32_t y) override { note("show_menu_at {} {}", x, y); }
  void record_host_commit_stats(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
    note("record_host_commit_stats {} {} {} {}", a, b, c, d);
  }
  void handle_candidate_click(int32_t index) override { note("handle_candidate_click {}", index); }
  void handle_candidate_scroll(int32_t delta) override { note("handle_candidate_scroll {}", delta); }
  void handle_candidate_hover(int32_t index) override { note("handle_candidate_hover {}", index); }
  void handle_extension(std::string_view kind, std::span<const uint8_t> data) override {
    note("handle_extension '{}' {:02x}", kind, fmt::join(data, " "));
  }
  std::string describe() override {
    note("describe");
    return {};
  }
  void handle_menu_action_id(uint32_t id) override { note("handle_menu_action_id {}", id); }
  void handle_candidate_context_menu(uint32_t index, std::string_view action) override {
    note("handle_candidate_context_menu {} '{}'", index, action);
  }
  void set_host_diag_text(std::string_view a, std::string_view b, std::string_view c) override {
    note("set_host_diag_text '{}' '{}' '{}'", a, b, c);
  }
  FocusState focus_initial_state(uint64_t token) override {
    note("focus_initial_state token={:#x}", token);
    return focus_state;
  }
  void set_input_scope(uint32_t pid, bool disabled, uint8_t reserved, uint64_t scope) override {
    note("set_input_scope pid={} disabled={} reserved={} scope={:#x}", pid, disabled, reserved, scope);
  }
  void update_host_diag(const HostDiagRecord& r) override {
    note("update_host_diag pids={},{} blocks={:02x}|{:02x} u64={:#x},{:#x} u32={} b={},{} texts='{}','{}','{}'",
         r.pid_a, r.pid_b, fmt::join(r.block1, ""), fmt::join(r.block2, ""), r.diag_u64_1, r.diag_u64_2, r.diag_u32,
         r.diag_b1, r.diag_b2, r.texts[0], r.texts[1], r.texts[2]);
  }

 private:
  static std::string caret(const CaretReport& c) {
    return fmt::format("{},{},{},{} source={} extra={}", c.x, c.y, c.h, c.w4, c.caret_source, c.caret_extra);
  }

  template <typename... Args>
  void note(fmt::format_string<Args...> format, Args&&... args) {
    std::string line = fmt::format(format, std::forward<Args>(args)...);
    {
      std::lock_guard lock(calls_mutex_);
      calls.push_back(std::move(line));
    }
    if (throws) throw std::runtime_error("handler failure");
  }

  std::mutex calls_mutex_;
};

}  // namespace kavelune::bridge::testing
