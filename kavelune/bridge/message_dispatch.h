// kavelune/bridge/message_dispatch.h: turns one validated bridge message into handler calls and the
// reply the client is waiting for.
#pragma once

#include <cstdint>
#include <optional>

#include "kavelune/bridge/handler.h"
#include "kavelune/bridge/host_render_setup.h"
#include "kavelune/bridge/protocol.h"

namespace kavelune::bridge {

// Codes of the commands a client sends.
namespace command {
inline constexpr uint16_t kKeyEvent = 0x0101;            // CMD_KEY_EVENT
inline constexpr uint16_t kCommitRequest = 0x0104;       // CMD_COMMIT_REQUEST
inline constexpr uint16_t kFocusGained = 0x0201;         // CMD_FOCUS_GAINED
inline constexpr uint16_t kFocusLost = 0x0202;           // CMD_FOCUS_LOST
inline constexpr uint16_t kFocusProcess = 0x0203;        // CMD_FOCUS_PROCESS
inline constexpr uint16_t kImeDeactivated = 0x0204;      // CMD_IME_DEACTIVATED
inline constexpr uint16_t kContextFlags = 0x0205;        // CMD_CONTEXT_FLAGS
inline constexpr uint16_t kToggleMode = 0x0207;          // CMD_TOGGLE_MODE
inline constexpr uint16_t kMenuCommand = 0x0208;         // CMD_MENU_COMMAND
inline constexpr uint16_t kCancelComposition = 0x0209;   // CMD_CANCEL_COMPOSITION
inline constexpr uint16_t kShowMenu = 0x020A;            // CMD_SHOW_MENU
inline constexpr uint16_t kSetMode = 0x020B;             // CMD_SET_MODE
inline constexpr uint16_t kCandidateClick = 0x020D;      // CMD_CANDIDATE_CLICK
inline constexpr uint16_t kCandidateHover = 0x020E;      // CMD_CANDIDATE_HOVER
inline constexpr uint16_t kCandidateMenuAction = 0x020F; // CMD_CANDIDATE_MENU_ACTION
inline constexpr uint16_t kMenuActionId = 0x0210;        // CMD_MENU_ACTION_ID
inline constexpr uint16_t kCandidateScroll = 0x0211;     // CMD_CANDIDATE_SCROLL
inline constexpr uint16_t kHostRenderFailed = 0x0212;    // CMD_HOST_RENDER_FAILED
inline constexpr uint16_t kInputScope = 0x0213;          // CMD_INPUT_SCOPE
inline constexpr uint16_t kHostDiag = 0x0214;            // CMD_HOST_DIAG
inline constexpr uint16_t kHostDiagText = 0x0215;        // CMD_HOST_DIAG_TEXT
inline constexpr uint16_t kCaretUpdate = 0x0301;         // CMD_CARET_UPDATE
inline constexpr uint16_t kSelectionChanged = 0x0302;    // CMD_SELECTION_CHANGED
inline constexpr uint16_t kCaretPending = 0x0303;        // CMD_CARET_PENDING
inline constexpr uint16_t kCaretProbe = 0x0304;          // CMD_CARET_PROBE
inline constexpr uint16_t kHostRenderSetup = 0x0501;     // CMD_HOST_RENDER_SETUP
inline constexpr uint16_t kExt = 0x0E01;                 // CMD_EXT
inline constexpr uint16_t kBatch = 0x0F01;               // CMD_BATCH
inline constexpr uint16_t kHostCommitStats = 0x0F03;     // CMD_HOST_COMMIT_STATS
}  // namespace command

// A batch may hold batches, but no deeper: one message nesting thousands of levels would
// otherwise run the connection's thread out of stack.
inline constexpr int kMaxBatchDepth = 2;

// Dispatches one message and returns the reply to write, or none. Never fails: every malformed
// payload ends in its own answer, and a handler operation that throws is answered as the
// not-yet-ready service answers. `client_pid` is the transport's word for the peer (0 when
// unknown); a payload that names another process is ignored. `host_render` may be null.
std::optional<Bytes> dispatch_command(Handler& handler, uint16_t command, bool no_reply, ByteView payload,
                                      uint32_t conn_id, uint32_t client_pid, HostRenderSetup* host_render);

// The work the frame loop does once the reply has been written (focus gained, input scope, host
// diagnostics); nothing for other commands or payloads too short for them.
void run_after_reply(Handler& handler, uint16_t command, ByteView payload, uint32_t client_pid);

// The records of the after-reply commands, none when the payload is too short.
std::optional<FocusGainedEvent> parse_focus_gained(ByteView payload);
std::optional<HostDiagRecord> parse_host_diag(ByteView payload);

}  // namespace kavelune::bridge
