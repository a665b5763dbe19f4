// kavelune/bridge/handler.h: the one interface through which the bridge hands client messages
// to the service core, with the records it decodes for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/bridge/key_action.h"

namespace kavelune::bridge {

struct KeyEvent {
  uint32_t vk = 0;
  uint32_t key_word2 = 0;  // carried unchanged
  uint32_t modifiers = 0;  // shift 1, ctrl 2, alt 4, win 8
  uint32_t key_word3 = 0;  // upper 16 bits: the key's UTF-16 character
  uint8_t event_type = 0;
  uint8_t toggles = 0;     // bit 0: Caps Lock on
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct CaretReport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t h = 0;
  int32_t w4 = 0;  // carried unchanged
  uint32_t caret_source = 0;
  uint32_t caret_extra = 0;
  friend bool operator==(const CaretReport&, const CaretReport&) = default;
};

struct FocusGainedEvent {
  std::string process_text;  // the bridge always passes it empty
  uint64_t token = 0;        // upper 32 bits: the client's process id
  uint64_t scope = 0;
  std::array<int32_t, 4> caret{};
  uint32_t caret_source = 0;
  uint32_t focus_extra = 0;
  bool input_disabled = false;
  uint8_t focus_flag2 = 0;
  friend bool operator==(const FocusGainedEvent&, const FocusGainedEvent&) = default;
};

struct FocusGainedResult {
  std::array<std::optional<std::string>, 3> texts;
};

struct CommitRequest {
  std::string text;
  uint32_t request_word = 0;  // carried unchanged
  uint32_t key = 0;           // low 16 bits: the key code that asked for the commit
  friend bool operator==(const CommitRequest&, const CommitRequest&) = default;
};

struct CommitReply {
  std::string text;
  std::string composition;
  uint16_t key = 0;
  bool mode_changed = false;
  bool chinese_mode = false;
  friend bool operator==(const CommitReply&, const CommitReply&) = default;
};

struct ModeChange {
  std::optional<StatusUpdateData> status;
  std::string committed_text;
  friend bool operator==(const ModeChange&, const ModeChange&) = default;
};

// The answer to a focus-gained message.
struct FocusState {
  bool chinese_mode = true;
  bool full_width = false;
  friend bool operator==(const FocusState&, const FocusState&) = default;
};

struct HostDiagRecord {
  std::array<std::string, 3> texts;
  uint32_t pid_a = 0;
  uint32_t pid_b = 0;
  std::array<uint8_t, 16> block1{};
  std::array<uint8_t, 16> block2{};
  uint64_t diag_u64_1 = 0;
  uint64_t diag_u64_2 = 0;
  uint32_t diag_u32 = 0;
  uint8_t diag_b1 = 0;
  uint8_t diag_b2 = 0;
  friend bool operator==(const HostDiagRecord&, const HostDiagRecord&) = default;
};

// The operations keep their slot order in every implementation. The bridge never calls
// `handle_key_event`, `preedit_in_candidate_window` and `describe`; the core uses them itself.
// Operations do not fail towards the bridge; should one throw, the dispatcher answers neutrally.
class Handler {
 public:
  virtual ~Handler() = default;

  virtual KeyAction handle_key_event(const KeyEvent& event) = 0;                      // 0
  virtual bool preedit_in_candidate_window() = 0;                                     // 1
  virtual KeyAction on_key_event(const KeyEvent& event) = 0;                          // 2
  virtual void on_client_connected(uint32_t pid) = 0;                                 // 3
  virtual FocusGainedResult handle_focus_gained(const FocusGainedEvent& event) = 0;   // 4
  virtual void handle_focus_lost(uint64_t token, uint8_t reason) = 0;                 // 5
  virtual std::optional<StatusUpdateData> handle_focus_process(uint64_t token) = 0;   // 6
  virtual void handle_ime_deactivated(uint64_t token) = 0;                            // 7
  virtual void set_context_flags(uint32_t flags) = 0;                                 // 8
  virtual ModeChange toggle_mode() = 0;                                               // 9
  virtual ModeChange set_chinese_mode(bool chinese) = 0;                              // 10
  virtual std::optional<StatusUpdateData> handle_menu_command(std::string_view command) = 0;  // 11
  virtual void reset_input_state() = 0;                                               // 12
  virtual void handle_caret_update(const CaretReport& caret) = 0;                     // 13
  virtual void handle_focus_gained_caret(const CaretReport& caret) = 0;               // 14
  virtual void caret_pending() = 0;                                                   // 15
  virtual void caret_probe(const CaretReport& caret) = 0;                             // 16
  virtual void selection_changed(uint16_t value) = 0;                                 // 17
  virtual std::optional<CommitReply> handle_commit_request(const CommitRequest& request) = 0;  // 18
  virtual void report_host_render_failure(uint32_t reason) = 0;                       // 19
  virtual void show_menu_at(int32_t x, int32_t y) = 0;                                // 20
  virtual void record_host_commit_stats(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) = 0;  // 21
  virtual void handle_candidate_click(int32_t index) = 0;                             // 22
  virtual void handle_candidate_scroll(int32_t wheel_delta) = 0;                      // 23
  virtual void handle_candidate_hover(int32_t index) = 0;                             // 24
  virtual void handle_extension(std::string_view kind, std::span<const uint8_t> data);  // 25
  virtual std::string describe() { return {}; }                                       // 26
  virtual void handle_menu_action_id(uint32_t menu_id) = 0;                           // 27
  virtual void handle_candidate_context_menu(uint32_t index, std::string_view action) = 0;  // 28
  virtual void set_host_diag_text(std::string_view first, std::string_view second,
                                  std::string_view third) = 0;                        // 29
  virtual FocusState focus_initial_state(uint64_t token) = 0;                         // 30
  virtual void set_input_scope(uint32_t pid, bool disabled, uint8_t reserved, uint64_t scope) = 0;  // 31
  virtual void update_host_diag(const HostDiagRecord& record) = 0;                    // 32
};

}  // namespace kavelune::bridge
