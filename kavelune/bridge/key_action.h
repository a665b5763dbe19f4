// kavelune/bridge/key_action.h: what the service core answers to a client event, and the
// status record that mode changes return and every client is told about.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kavelune::bridge {

struct StatusUpdateData {
  bool chinese_mode = false;
  bool full_width = false;
  bool chinese_punct = false;
  bool toolbar_visible = false;
  bool caps_lock = false;
  std::string icon_label;
  std::vector<uint32_t> key_down_hotkeys;
  std::vector<uint32_t> key_up_hotkeys;

  friend bool operator==(const StatusUpdateData&, const StatusUpdateData&) = default;
};

struct InsertText {
  std::string text;
  std::optional<std::string> new_composition;
  bool mode_changed = false;
  bool chinese_mode = false;
  bool has_new_composition = false;
  friend bool operator==(const InsertText&, const InsertText&) = default;
};
struct UpdateComposition {
  std::string text;
  uint32_t caret_pos = 0;
  friend bool operator==(const UpdateComposition&, const UpdateComposition&) = default;
};
struct ClearComposition {
  friend bool operator==(const ClearComposition&, const ClearComposition&) = default;
};
struct PassThrough {
  friend bool operator==(const PassThrough&, const PassThrough&) = default;
};
struct StatusUpdate {
  StatusUpdateData status;
  friend bool operator==(const StatusUpdate&, const StatusUpdate&) = default;
};
struct Consumed {
  friend bool operator==(const Consumed&, const Consumed&) = default;
};
struct NotHandled {
  friend bool operator==(const NotHandled&, const NotHandled&) = default;
};
struct InsertTextWithCursor {
  std::string text;
  uint32_t cursor_offset = 0;
  friend bool operator==(const InsertTextWithCursor&, const InsertTextWithCursor&) = default;
};
struct MoveCursorRight {
  uint32_t count = 0;
  friend bool operator==(const MoveCursorRight&, const MoveCursorRight&) = default;
};
struct DeletePair {
  friend bool operator==(const DeletePair&, const DeletePair&) = default;
};
struct ReplaceBackward {
  uint32_t count = 0;
  std::string text;
  friend bool operator==(const ReplaceBackward&, const ReplaceBackward&) = default;
};
struct HoldComposition {
  std::string text;
  uint32_t timeout_ms = 0;
  friend bool operator==(const HoldComposition&, const HoldComposition&) = default;
};
struct CommitReplacingHeld {
  std::string text;
  bool chinese_mode = false;
  friend bool operator==(const CommitReplacingHeld&, const CommitReplacingHeld&) = default;
};
struct CommitAndHoldComposition {
  std::string commit_text;
  std::string hold_text;
  uint32_t timeout_ms = 0;
  friend bool operator==(const CommitAndHoldComposition&, const CommitAndHoldComposition&) = default;
};
struct CommitThenDeferComposition {
  std::string commit_text;
  std::string deferred_composition;
  uint32_t timeout_ms = 0;
  friend bool operator==(const CommitThenDeferComposition&, const CommitThenDeferComposition&) = default;
};

// The alternatives' order is their index inside the service; on the wire each has its own code.
using KeyAction =
    std::variant<InsertText, UpdateComposition, ClearComposition, PassThrough, StatusUpdate, Consumed, NotHandled,
                 InsertTextWithCursor, MoveCursorRight, DeletePair, ReplaceBackward, HoldComposition,
                 CommitReplacingHeld, CommitAndHoldComposition, CommitThenDeferComposition>;

}  // namespace kavelune::bridge
