#include "kavelune/bridge/replies.h"

#include <cstring>

namespace kavelune::bridge {
namespace {

// Writes one message into a buffer sized exactly once from the field lengths.
class MessageWriter {
 public:
  MessageWriter(uint16_t command, size_t payload_size) : out_(kHeaderSize + payload_size) {
    u16(kServiceFlags);
    u16(command);
    u32(static_cast<uint32_t>(payload_size));
  }

  void u16(uint16_t v) {
    out_[at_++] = static_cast<uint8_t>(v);
    out_[at_++] = static_cast<uint8_t>(v >> 8);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<uint8_t>(v >> (8 * i));
  }
  void bytes(const void* data, size_t size) {
    if (size == 0) return;
    std::memcpy(out_.data() + at_, data, size);
    at_ += size;
  }
  void text(std::string_view s) { bytes(s.data(), s.size()); }

  Bytes done() { return std::move(out_); }

 private:
  Bytes out_;
  size_t at_ = 0;
};

uint32_t size32(std::string_view s) { return static_cast<uint32_t>(s.size()); }

uint32_t status_flags(const StatusUpdateData& s, bool host_render) {
  uint32_t flags = 0;
  if (s.chinese_mode) flags |= kStatusChineseMode;
  if (s.full_width) flags |= kStatusFullWidth;
  if (s.chinese_punct) flags |= kStatusChinesePunct;
  if (s.toolbar_visible) flags |= kStatusToolbarVisible;
  if (s.caps_lock) flags |= kStatusCapsLock;
  if (host_render) flags |= kStatusHostRender;
  return flags;
}

// 0x010B and 0x010C share one layout.
Bytes encode_two_texts(uint16_t command, uint32_t timeout_ms, std::string_view first, std::string_view second) {
  MessageWriter w(command, 12 + first.size() + second.size());
  w.u32(timeout_ms);
  w.u32(size32(first));
  w.u32(size32(second));
  w.text(first);
  w.text(second);
  return w.done();
}

template <class... Ts>
struct OverloadedReplies : Ts... {
  using Ts::operator()...;
};

}  // namespace

Bytes encode_bare(uint16_t command) { return MessageWriter(command, 0).done(); }
Bytes encode_ack() { return encode_bare(reply::kAck); }
Bytes encode_not_handled() { return encode_bare(reply::kNotHandled); }

Bytes encode_key_action(const KeyAction& action) {
  return std::visit(
      OverloadedReplies{
          [](const InsertText& a) {
            return encode_insert_text(a.text, a.new_composition, a.mode_changed, a.chinese_mode,
                                      a.has_new_composition, false);
          },
          [](const UpdateComposition& a) { return encode_update_composition(a.text, a.caret_pos); },
          [](const ClearComposition&) { return encode_bare(reply::kClearComposition); },
          [](const PassThrough&) { return encode_not_handled(); },
          [](const StatusUpdate& a) { return encode_status_reply(a.status); },
          [](const Consumed&) { return encode_bare(reply::kConsumed); },
          [](const NotHandled&) { return encode_not_handled(); },
          [](const InsertTextWithCursor& a) { return encode_insert_text_with_cursor(a.text, a.cursor_offset); },
          [](const MoveCursorRight& a) {
            MessageWriter w(reply::kMoveCursorRight, 4);
            w.u32(a.count);
            return w.done();
          },
          [](const DeletePair&) { return encode_bare(reply::kDeletePair); },
          [](const ReplaceBackward& a) { return encode_replace_backward(a.count, a.text); },
          [](const HoldComposition& a) {
            MessageWriter w(reply::kHoldComposition, 8 + a.text.size());
            w.u32(a.timeout_ms);
            w.u32(size32(a.text));
            w.text(a.text);
            return w.done();
          },
          [](const CommitReplacingHeld& a) {
            return encode_insert_text(a.text, std::nullopt, false, a.chinese_mode, false, true);
          },
          [](const CommitAndHoldComposition& a) {
            return encode_two_texts(reply::kCommitAndHold, a.timeout_ms, a.commit_text, a.hold_text);
          },
          [](const CommitThenDeferComposition& a) {
            return encode_two_texts(reply::kCommitThenDefer, a.timeout_ms, a.commit_text, a.deferred_composition);
          },
      },
      action);
}

Bytes encode_insert_text(std::string_view text, std::optional<std::string_view> composition, bool mode_changed,
                         bool chinese_mode, bool has_new_composition, bool replacing_held) {
  const std::string_view comp = composition.value_or(std::string_view{});
  uint32_t flags = 0;
  if (mode_changed) flags |= kInsertModeChanged;
  if (composition || has_new_composition) flags |= kInsertHasComposition;
  if (chinese_mode) flags |= kInsertChineseMode;
  if (replacing_held) flags |= kInsertReplacesHeld;
  MessageWriter w(reply::kInsertText, 12 + text.size() + comp.size());
  w.u32(flags);
  w.u32(size32(text));
  w.u32(size32(comp));
  w.text(text);
  w.text(comp);
  return w.done();
}

Bytes encode_update_composition(std::string_view text, uint32_t caret_pos) {
  MessageWriter w(reply::kUpdateComposition, 4 + text.size());
  w.u32(caret_pos);
  w.text(text);
  return w.done();
}

Bytes encode_insert_text_with_cursor(std::string_view text, uint32_t cursor_offset) {
  MessageWriter w(reply::kInsertTextWithCursor, 8 + text.size());
  w.u32(size32(text));
  w.u32(cursor_offset);
  w.text(text);
  return w.done();
}

Bytes encode_replace_backward(uint32_t count, std::string_view text) {
  MessageWriter w(reply::kReplaceBackward, 8 + text.size());
  w.u32(count);
  w.u32(size32(text));
  w.text(text);
  return w.done();
}

Bytes encode_status(uint16_t command, const StatusUpdateData& status, bool host_render) {
  static const std::vector<uint32_t> kNone;
  const bool broadcast = command == reply::kStatusBroadcast;
  const auto& down = broadcast ? kNone : status.key_down_hotkeys;
  const auto& up = broadcast ? kNone : status.key_up_hotkeys;
  MessageWriter w(command, 12 + 4 * (down.size() + up.size()) + status.icon_label.size());
  w.u32(status_flags(status, host_render && command == reply::kActivationStatus));
  w.u32(static_cast<uint32_t>(down.size()));
  w.u32(static_cast<uint32_t>(up.size()));
  for (uint32_t v : down) w.u32(v);
  for (uint32_t v : up) w.u32(v);
  w.text(status.icon_label);
  return w.done();
}

Bytes encode_status_reply(const StatusUpdateData& status) { return encode_status(reply::kStatus, status, false); }

Bytes encode_commit_reply(uint16_t key, std::string_view text, std::string_view composition, bool mode_changed,
                          bool chinese_mode) {
  uint16_t flags = 0;
  if (mode_changed) flags |= kInsertModeChanged;
  if (!composition.empty()) flags |= kInsertHasComposition;
  if (chinese_mode) flags |= kInsertChineseMode;
  MessageWriter w(reply::kCommitReply, 12 + text.size() + composition.size());
  w.u16(key);
  w.u16(flags);
  w.u32(size32(text));
  w.u32(size32(composition));
  w.text(text);
  w.text(composition);
  return w.done();
}

Bytes encode_focus_reply(bool chinese_mode, bool full_width) {
  MessageWriter w(reply::kFocusReply, 4);
  w.u32((chinese_mode ? 1u : 0u) | (full_width ? 2u : 0u));
  return w.done();
}

Bytes encode_host_render_setup_reply(uint32_t conn_id, std::span<const HostRenderRecord> records) {
  size_t size = 8;
  for (const auto& r : records) size += 16 + r.shm_name.size() + r.event_name.size();
  MessageWriter w(reply::kHostRenderSetup, size);
  w.u32(conn_id);
  w.u32(static_cast<uint32_t>(records.size()));
  for (const auto& r : records) {
    w.u32(r.kind);
    w.u32(r.size);
    w.u32(size32(r.shm_name));
    w.u32(size32(r.event_name));
    w.text(r.shm_name);
    w.text(r.event_name);
  }
  return w.done();
}

Bytes encode_batch_reply(std::span<const Bytes> sub_replies) {
  size_t size = 4;
  for (const auto& r : sub_replies) size += r.size();
  MessageWriter w(reply::kBatch, size);
  w.u16(static_cast<uint16_t>(sub_replies.size()));
  w.u16(0);
  for (const auto& r : sub_replies) w.bytes(r.data(), r.size());
  return w.done();
}

Bytes encode_config_item(std::string_view name, std::string_view value) {
  if (name.size() > 0xFFFF) name = name.substr(0, 0xFFFF);
  MessageWriter w(reply::kConfigItem, 6 + name.size() + value.size());
  w.u16(static_cast<uint16_t>(name.size()));
  w.u32(size32(value));
  w.text(name);
  w.text(value);
  return w.done();
}

Bytes encode_run_request(std::string_view target, std::string_view arguments, std::string_view working_dir,
                         std::string_view verb, std::string_view show_mode) {
  const std::string_view parts[] = {target, arguments, working_dir, verb, show_mode};
  size_t size = 0;
  for (auto p : parts) size += 4 + p.size();
  MessageWriter w(reply::kRunRequest, size);
  for (auto p : parts) {
    w.u32(size32(p));
    w.text(p);
  }
  return w.done();
}

}  // namespace kavelune::bridge
