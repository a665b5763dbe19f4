// kavelune/bridge/replies.h: the messages the service writes, on the bridge pipe as replies and
// on the push pipe as pushes. Each encoder returns the whole message, header included, sized
// once, so it goes out in one write and the client reads it as one pipe message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kavelune/bridge/host_render_setup.h"
#include "kavelune/bridge/key_action.h"
#include "kavelune/bridge/protocol.h"

namespace kavelune::bridge {

// Codes of the messages the service writes.
namespace reply {
inline constexpr uint16_t kAck = 0x0001;
inline constexpr uint16_t kNotHandled = 0x0002;
inline constexpr uint16_t kInsertText = 0x0101;
inline constexpr uint16_t kUpdateComposition = 0x0102;
inline constexpr uint16_t kClearComposition = 0x0103;
inline constexpr uint16_t kCommitReply = 0x0105;
inline constexpr uint16_t kInsertTextWithCursor = 0x0106;
inline constexpr uint16_t kMoveCursorRight = 0x0107;
inline constexpr uint16_t kDeletePair = 0x0108;
inline constexpr uint16_t kReplaceBackward = 0x0109;
inline constexpr uint16_t kHoldComposition = 0x010A;
inline constexpr uint16_t kCommitAndHold = 0x010B;
inline constexpr uint16_t kCommitThenDefer = 0x010C;
inline constexpr uint16_t kStatus = 0x0202;
inline constexpr uint16_t kStatusBroadcast = 0x0206;
inline constexpr uint16_t kServiceReady = 0x0207;  // SERVICE_READY
inline constexpr uint16_t kActivationStatus = 0x020C;
inline constexpr uint16_t kFocusReply = 0x020D;
inline constexpr uint16_t kRunRequest = 0x020E;
inline constexpr uint16_t kIconUpdated = 0x0216;
inline constexpr uint16_t kConfigItem = 0x0303;
inline constexpr uint16_t kConsumed = 0x0401;
inline constexpr uint16_t kHostRenderSetup = 0x0501;
inline constexpr uint16_t kBatch = 0x0F02;
}  // namespace reply

// Status flag word of the status messages.
inline constexpr uint32_t kStatusChineseMode = 0x01;
inline constexpr uint32_t kStatusFullWidth = 0x02;
inline constexpr uint32_t kStatusChinesePunct = 0x04;
inline constexpr uint32_t kStatusToolbarVisible = 0x08;
inline constexpr uint32_t kStatusCapsLock = 0x20;
inline constexpr uint32_t kStatusHostRender = 0x40;

// Insert-text flag word (0x0101) and commit-reply flag half-word (0x0105).
inline constexpr uint32_t kInsertModeChanged = 0x01;
inline constexpr uint32_t kInsertHasComposition = 0x02;
inline constexpr uint32_t kInsertChineseMode = 0x04;
inline constexpr uint32_t kInsertReplacesHeld = 0x08;

Bytes encode_ack();
Bytes encode_not_handled();
Bytes encode_bare(uint16_t command);  // a header with an empty payload

Bytes encode_key_action(const KeyAction& action);

// Flag bit 1 is set when a composition is given or `has_new_composition` is set; the
// composition length is 0 when none is given.
Bytes encode_insert_text(std::string_view text, std::optional<std::string_view> composition, bool mode_changed,
                         bool chinese_mode, bool has_new_composition, bool replacing_held);
Bytes encode_update_composition(std::string_view text, uint32_t caret_pos);
Bytes encode_insert_text_with_cursor(std::string_view text, uint32_t cursor_offset);
Bytes encode_replace_backward(uint32_t count, std::string_view text);

// The status layout under `command` (0x0202, 0x0206 or 0x020C). The broadcast 0x0206 never
// carries hotkey lists, and only the activation push 0x020C can carry the host-render bit:
// both are rules of those messages, so they are kept here rather than by every caller.
Bytes encode_status(uint16_t command, const StatusUpdateData& status, bool host_render);
Bytes encode_status_reply(const StatusUpdateData& status);

// 0x0105; flag bit 1 is set when the composition is not empty.
Bytes encode_commit_reply(uint16_t key, std::string_view text, std::string_view composition, bool mode_changed,
                          bool chinese_mode);
Bytes encode_focus_reply(bool chinese_mode, bool full_width);
Bytes encode_host_render_setup_reply(uint32_t conn_id, std::span<const HostRenderRecord> records);
Bytes encode_batch_reply(std::span<const Bytes> sub_replies);

// Push messages. A configuration item's name is at most 65,535 bytes; a longer one is cut
// there so the count field never lies.
Bytes encode_config_item(std::string_view name, std::string_view value);
Bytes encode_run_request(std::string_view target, std::string_view arguments, std::string_view working_dir,
                         std::string_view verb, std::string_view show_mode);

}  // namespace kavelune::bridge
