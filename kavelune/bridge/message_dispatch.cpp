#include "kavelune/bridge/message_dispatch.h"

#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "kavelune/base/log.h"
#include "kavelune/bridge/replies.h"

namespace kavelune::bridge {
namespace {

constexpr std::string_view kTargetDispatch = "kavelune::bridge";

struct Connection {
  uint32_t conn_id;
  uint32_t client_pid;
  HostRenderSetup* host_render;
};

// A handler operation that throws must not take the connection's thread with it: the client
// gets the answer the service gives before its core is ready.
template <typename Op, typename Neutral>
auto guarded(std::string_view name, Op&& op, Neutral&& neutral) -> decltype(op()) {
  try {
    return op();
  } catch (const std::exception& e) {
    log::error(kTargetDispatch, "Handler {} 异常，按中性结果应答: {}", name, e.what());
  } catch (...) {
    log::error(kTargetDispatch, "Handler {} 异常，按中性结果应答: 未知异常", name);
  }
  return neutral();
}

constexpr auto kNothing = [] {};

// A payload may name a process (a pid, or a token whose upper half is one). When the transport
// knows the peer, a payload naming another process is not trusted.
bool pid_matches(uint32_t claimed, uint32_t client_pid) { return client_pid == 0 || claimed == client_pid; }

bool token_matches(uint64_t token, uint32_t client_pid) {
  const auto pid = static_cast<uint32_t>(token >> 32);
  return pid == 0 || pid_matches(pid, client_pid);  // a token below 2^32 names no process
}

void log_foreign_pid(std::string_view what, uint32_t claimed, uint32_t client_pid) {
  log::warn(kTargetDispatch, "{}: 载荷中的 pid={} 与连接的客户端 pid={} 不符，忽略", what, claimed, client_pid);
}

// The answer to a message that is refused: not-handled, if the client waits for one at all.
std::optional<Bytes> refused(bool no_reply) {
  if (no_reply) return std::nullopt;
  return encode_not_handled();
}

std::optional<Bytes> ack_unless(bool no_reply) {
  if (no_reply) return std::nullopt;
  return encode_ack();
}

void mark_active(const Connection& c) {
  if (c.host_render) c.host_render->mark_active_client(c.conn_id, c.client_pid);
}

CaretReport caret_at(ByteView p) {
  return {field_at<int32_t>(p, 0), field_at<int32_t>(p, 4), field_at<int32_t>(p, 8), field_at<int32_t>(p, 12),
          field_at<uint32_t>(p, 16), 0};
}

std::string strict_or_empty(ByteView bytes) { return decode_text_strict(bytes).value_or(std::string()); }

Bytes mode_change_reply(const ModeChange& change, bool chinese_mode) {
  if (!change.committed_text.empty()) {
    return encode_insert_text(change.committed_text, std::nullopt, true, chinese_mode, false, false);
  }
  if (change.status) return encode_status_reply(*change.status);
  return encode_ack();
}

// One message as its route sees it: the handler, the payload and what the connection knows.
struct Call {
  Handler& h;
  bool no_reply;
  ByteView p;
  const Connection& c;
  int depth;
};
using Route = std::optional<Bytes> (*)(const Call&);

std::optional<Bytes> dispatch_at(Handler& h, uint16_t cmd, bool no_reply, ByteView p, const Connection& c, int depth);

std::optional<Bytes> on_batch(const Call& m) {
  const ByteView p = m.p;
  if (p.size() < 4) return encode_ack();
  if (m.depth >= kMaxBatchDepth) {
    log::warn(kTargetDispatch, "CMD_BATCH 嵌套超过 {} 层，拒绝（长度 {}）", kMaxBatchDepth, p.size());
    return encode_ack();
  }
  const uint16_t count = field_at<uint16_t>(p, 0);
  size_t cursor = 4;
  std::vector<Bytes> replies;
  for (uint16_t i = 0; i < count; ++i) {
    const size_t left = p.size() - cursor;
    if (left < kHeaderSize) break;
    const auto header = decode_header(p.subspan(cursor));
    if (!header || header->length > left - kHeaderSize) break;
    const ByteView sub = p.subspan(cursor + kHeaderSize, header->length);
    auto reply = dispatch_at(m.h, header->command, header->no_reply(), sub, m.c, m.depth + 1);
    if (!header->no_reply() && reply) replies.push_back(std::move(*reply));
    cursor += kHeaderSize + header->length;
  }
  return encode_batch_reply(replies);
}

std::optional<Bytes> on_key_event(const Call& m) {
  const ByteView p = m.p;
  mark_active(m.c);
  if (p.size() < 18) {
    log::warn(kTargetDispatch, "Invalid key payload: {}", to_string(ProtocolError{BufferTooShort{18, p.size()}}));
    return encode_not_handled();
  }
  // The two byte fields come before the last u32 on the wire.
  const KeyEvent event{.vk = field_at<uint32_t>(p, 0),
                       .key_word2 = field_at<uint32_t>(p, 4),
                       .modifiers = field_at<uint32_t>(p, 8),
                       .key_word3 = field_at<uint32_t>(p, 14),
                       .event_type = field_at<uint8_t>(p, 12),
                       .toggles = field_at<uint8_t>(p, 13)};
  return encode_key_action(guarded(
      "on_key_event", [&] { return m.h.on_key_event(event); }, [] { return KeyAction{PassThrough{}}; }));
}

std::optional<Bytes> on_commit_request(const Call& m) {
  const ByteView p = m.p;
  if (p.size() < 8) {
    log::warn(kTargetDispatch, "Invalid commit request payload: {}",
              to_string(ProtocolError{BufferTooShort{8, p.size()}}));
    return encode_ack();
  }
  CommitRequest request{.text = {}, .request_word = field_at<uint32_t>(p, 4), .key = field_at<uint32_t>(p, 0)};
  if (p.size() >= 12) {
    const uint32_t length = field_at<uint32_t>(p, 8);
    if (length <= p.size() - 12) request.text = strict_or_empty(p.subspan(12, length));
  }
  const auto reply = guarded(
      "handle_commit_request", [&] { return m.h.handle_commit_request(request); },
      [] { return std::optional<CommitReply>{}; });
  if (!reply) return encode_ack();
  return encode_commit_reply(reply->key, reply->text, reply->composition, reply->mode_changed, reply->chinese_mode);
}

std::optional<Bytes> on_focus_gained(const Call& m) {
  const ByteView p = m.p;
  const bool full = p.size() >= 36;
  const uint64_t token = full ? field_at<uint64_t>(p, 20) : 0;
  if (!token_matches(token, m.c.client_pid)) {
    log_foreign_pid("CMD_FOCUS_GAINED", static_cast<uint32_t>(token >> 32), m.c.client_pid);
    return refused(m.no_reply);
  }
  mark_active(m.c);
  if (full) {
    CaretReport caret = caret_at(p);
    caret.caret_extra = field_at<uint8_t>(p, 38);
    guarded(
        "handle_focus_gained_caret", [&] { m.h.handle_focus_gained_caret(caret); }, kNothing);
  }
  if (m.no_reply) return std::nullopt;
  const FocusState state = guarded(
      "focus_initial_state", [&] { return m.h.focus_initial_state(token); }, [] { return FocusState{}; });
  return encode_focus_reply(state.chinese_mode, state.full_width);
}

// The token at the payload's start must be the peer's own; `what` names the command in the log.
bool token_is_peers(const Call& m, std::string_view what) {
  const uint64_t token = field_at<uint64_t>(m.p, 0);
  if (token_matches(token, m.c.client_pid)) return true;
  log_foreign_pid(what, static_cast<uint32_t>(token >> 32), m.c.client_pid);
  return false;
}

std::optional<Bytes> on_focus_lost(const Call& m) {
  if (!token_is_peers(m, "CMD_FOCUS_LOST")) return refused(m.no_reply);
  uint8_t reason = field_at<uint8_t>(m.p, 8);
  if (reason < 1 || reason > 3) reason = 0;
  guarded(
      "handle_focus_lost", [&] { m.h.handle_focus_lost(field_at<uint64_t>(m.p, 0), reason); }, kNothing);
  return ack_unless(m.no_reply);
}

std::optional<Bytes> on_focus_process(const Call& m) {
  if (!token_is_peers(m, "CMD_FOCUS_PROCESS")) return std::nullopt;
  mark_active(m.c);
  guarded(
      "handle_focus_process", [&] { (void)m.h.handle_focus_process(field_at<uint64_t>(m.p, 0)); }, kNothing);
  return std::nullopt;
}

std::optional<Bytes> on_ime_deactivated(const Call& m) {
  if (!token_is_peers(m, "CMD_IME_DEACTIVATED")) return std::nullopt;
  guarded(
      "handle_ime_deactivated", [&] { m.h.handle_ime_deactivated(field_at<uint64_t>(m.p, 0)); }, kNothing);
  return std::nullopt;
}

std::optional<Bytes> on_context_flags(const Call& m) {
  const uint32_t flags = field_at<uint32_t>(m.p, 0);
  guarded(
      "set_context_flags", [&] { m.h.set_context_flags(flags); }, kNothing);
  return std::nullopt;
}

std::optional<Bytes> on_toggle_mode(const Call& m) {
  const ModeChange change = guarded(
      "toggle_mode", [&] { return m.h.toggle_mode(); }, [] { return ModeChange{}; });
  return mode_change_reply(change, change.status && change.status->chinese_mode);
}

std::optional<Bytes> on_set_mode(const Call& m) {
  const bool chinese = m.p.size() >= 4 && (m.p[0] & 1) != 0;
  const ModeChange change = guarded(
      "set_chinese_mode", [&] { return m.h.set_chinese_mode(chinese); }, [] { return ModeChange{}; });
  return mode_change_reply(change, chinese);
}

std::optional<Bytes> on_menu_command(const Call& m) {
  const std::string name = strict_or_empty(m.p);
  const auto status = guarded(
      "handle_menu_command", [&] { return m.h.handle_menu_command(name); },
      [] { return std::optional<StatusUpdateData>{}; });
  if (status) return encode_status_reply(*status);
  return encode_ack();
}

std::optional<Bytes> on_cancel_composition(const Call& m) {
  guarded(
      "reset_input_state", [&] { m.h.reset_input_state(); }, kNothing);
  return std::nullopt;
}

std::optional<Bytes> on_show_menu(const Call& m) {
  constexpr int32_t kNoPosition = std::numeric_limits<int32_t>::min();
  const bool full = m.p.size() >= 8;
  const int32_t x = full ? field_at<int32_t>(m.p, 0) : kNoPosition;
  const int32_t y = full ? field_at<int32_t>(m.p, 4) : kNoPosition;
  guarded(
      "show_menu_at", [&] { m.h.show_menu_at(x, y); }, kNothing);
  return encode_ack();
}

// A candidate window event: one index, handed on when the payload holds it.
template <void (Handler::*Op)(int32_t)>
std::optional<Bytes> on_candidate_index(const Call& m, std::string_view name) {
  if (m.p.size() >= 4)
    guarded(
        name, [&] { (m.h.*Op)(field_at<int32_t>(m.p, 0)); }, kNothing);
  return ack_unless(m.no_reply);
}

std::optional<Bytes> on_candidate_click(const Call& m) {
  return on_candidate_index<&Handler::handle_candidate_click>(m, "handle_candidate_click");
}
std::optional<Bytes> on_candidate_hover(const Call& m) {
  return on_candidate_index<&Handler::handle_candidate_hover>(m, "handle_candidate_hover");
}
std::optional<Bytes> on_candidate_scroll(const Call& m) {
  return on_candidate_index<&Handler::handle_candidate_scroll>(m, "handle_candidate_scroll");
}

std::optional<Bytes> on_candidate_menu_action(const Call& m) {
  const ByteView p = m.p;
  if (p.size() >= 8) {
    const uint32_t length = field_at<uint32_t>(p, 4);
    if (length <= p.size() - 8) {
      const uint32_t index = field_at<uint32_t>(p, 0);
      const std::string action = strict_or_empty(p.subspan(8, length));
      guarded(
          "handle_candidate_context_menu", [&] { m.h.handle_candidate_context_menu(index, action); }, kNothing);
    }
  }
  return encode_ack();
}

std::optional<Bytes> on_menu_action_id(const Call& m) {
  if (m.p.size() >= 4) {
    guarded(
        "handle_menu_action_id", [&] { m.h.handle_menu_action_id(field_at<uint32_t>(m.p, 0)); }, kNothing);
  }
  return encode_ack();
}

std::optional<Bytes> on_host_render_failed(const Call& m) {
  const uint32_t reason = field_at<uint32_t>(m.p, 0);
  guarded(
      "report_host_render_failure", [&] { m.h.report_host_render_failure(reason); }, kNothing);
  return std::nullopt;
}

// The work follows the reply, in `run_after_reply`.
std::optional<Bytes> on_after_reply(const Call& m) { return refused(m.no_reply); }

std::optional<Bytes> on_host_diag_text(const Call& m) {
  size_t cursor = 0;
  auto first = read_u32_string(m.p, cursor);
  auto second = first ? read_u32_string(m.p, cursor) : std::nullopt;
  auto third = second ? read_u32_string(m.p, cursor) : std::nullopt;
  if (third)
    guarded(
        "set_host_diag_text", [&] { m.h.set_host_diag_text(*first, *second, *third); }, kNothing);
  return encode_ack();
}

std::optional<Bytes> on_caret_update(const Call& m) {
  const ByteView p = m.p;
  if (p.size() >= 12) {
    CaretReport caret{field_at<int32_t>(p, 0), field_at<int32_t>(p, 4), field_at<int32_t>(p, 8), 0, 0, 0};
    if (p.size() >= 20) {
      caret = caret_at(p);
      caret.caret_extra = field_at<uint32_t>(p, 20);  // 0 below 24 bytes
    }
    guarded(
        "handle_caret_update", [&] { m.h.handle_caret_update(caret); }, kNothing);
  }
  return ack_unless(m.no_reply);
}

std::optional<Bytes> on_selection_changed(const Call& m) {
  const uint16_t value = field_at<uint16_t>(m.p, 0);
  guarded(
      "selection_changed", [&] { m.h.selection_changed(value); }, kNothing);
  return std::nullopt;
}

std::optional<Bytes> on_caret_pending(const Call& m) {
  guarded(
      "caret_pending", [&] { m.h.caret_pending(); }, kNothing);
  return std::nullopt;
}

std::optional<Bytes> on_caret_probe(const Call& m) {
  const ByteView p = m.p;
  log::debug(kTargetDispatch, "CMD_CARET_PROBE 到达: payload={} 字节", p.size());
  if (p.size() < 20) {
    log::warn(kTargetDispatch, "CMD_CARET_PROBE 载荷不足 {} 字节（收到 {}），丢弃", 20, p.size());
    return std::nullopt;
  }
  CaretReport caret = caret_at(p);
  caret.caret_extra = field_at<uint32_t>(p, 20);
  guarded(
      "caret_probe", [&] { m.h.caret_probe(caret); }, kNothing);
  return std::nullopt;
}

std::optional<Bytes> on_host_render_setup(const Call& m) {
  const Connection& c = m.c;
  if (!c.host_render) return encode_ack();
  auto records = c.host_render->setup(c.conn_id, c.client_pid);
  if (!records) {
    log::debug(kTargetDispatch, "host_render setup 拒绝 conn_id={} pid={}: {}", c.conn_id, c.client_pid,
               records.error().message);
    return encode_ack();
  }
  return encode_host_render_setup_reply(c.conn_id, *records);
}

std::optional<Bytes> on_ext(const Call& m) {
  const ByteView p = m.p;
  // Each part is checked before it is read; a count that runs past the end refuses it all.
  const size_t n = p.size();
  const uint64_t kind_length = field_at<uint32_t>(p, 0);
  bool ok = n >= 4 && kind_length <= n - 4;
  std::string kind;
  if (ok) {
    auto text = decode_text_strict(p.subspan(4, kind_length));
    ok = text.has_value();
    if (ok) kind = std::move(*text);
  }
  ok = ok && n - 4 - kind_length >= 4;
  const uint64_t data_length = ok ? field_at<uint32_t>(p, 4 + kind_length) : 0;
  ok = ok && data_length <= n - 8 - kind_length;
  if (!ok) {
    log::warn(kTargetDispatch, "CMD_EXT 载荷无法解析（长度 {}），忽略", n);
    return ack_unless(m.no_reply);
  }
  const ByteView data = p.subspan(8 + kind_length, data_length);
  guarded(
      "handle_extension", [&] { m.h.handle_extension(kind, data); }, kNothing);
  return ack_unless(m.no_reply);
}

std::optional<Bytes> on_host_commit_stats(const Call& m) {
  const ByteView p = m.p;
  if (p.size() >= 20) {
    guarded(
        "record_host_commit_stats",
        [&] {
          m.h.record_host_commit_stats(field_at<uint32_t>(p, 0), field_at<uint32_t>(p, 4), field_at<uint32_t>(p, 8),
                                       field_at<uint32_t>(p, 12));
        },
        kNothing);
  }
  return std::nullopt;
}

// Every command the bridge serves and its route; anything else is refused as unknown.
struct CommandRoute {
  uint16_t command;
  Route route;
};
constexpr CommandRoute kRoutes[] = {
    {command::kKeyEvent, on_key_event},
    {command::kCommitRequest, on_commit_request},
    {command::kFocusGained, on_focus_gained},
    {command::kFocusLost, on_focus_lost},
    {command::kFocusProcess, on_focus_process},
    {command::kImeDeactivated, on_ime_deactivated},
    {command::kContextFlags, on_context_flags},
    {command::kToggleMode, on_toggle_mode},
    {command::kSetMode, on_set_mode},
    {command::kMenuCommand, on_menu_command},
    {command::kCancelComposition, on_cancel_composition},
    {command::kShowMenu, on_show_menu},
    {command::kCandidateClick, on_candidate_click},
    {command::kCandidateHover, on_candidate_hover},
    {command::kCandidateScroll, on_candidate_scroll},
    {command::kCandidateMenuAction, on_candidate_menu_action},
    {command::kMenuActionId, on_menu_action_id},
    {command::kHostRenderFailed, on_host_render_failed},
    {command::kInputScope, on_after_reply},
    {command::kHostDiag, on_after_reply},
    {command::kHostDiagText, on_host_diag_text},
    {command::kCaretUpdate, on_caret_update},
    {command::kSelectionChanged, on_selection_changed},
    {command::kCaretPending, on_caret_pending},
    {command::kCaretProbe, on_caret_probe},
    {command::kHostRenderSetup, on_host_render_setup},
    {command::kExt, on_ext},
    {command::kBatch, on_batch},
    {command::kHostCommitStats, on_host_commit_stats},
};

std::optional<Bytes> dispatch_at(Handler& h, uint16_t cmd, bool no_reply, ByteView p, const Connection& c, int depth) {
  for (const CommandRoute& r : kRoutes) {
    if (r.command == cmd) return r.route(Call{h, no_reply, p, c, depth});
  }
  log::warn(kTargetDispatch, "Unknown command: 0x{:04X}", cmd);
  return refused(no_reply);
}

}  // namespace

std::optional<Bytes> dispatch_command(Handler& handler, uint16_t command, bool no_reply, ByteView payload,
                                      uint32_t conn_id, uint32_t client_pid, HostRenderSetup* host_render) {
  return dispatch_at(handler, command, no_reply, payload, Connection{conn_id, client_pid, host_render}, 0);
}

std::optional<FocusGainedEvent> parse_focus_gained(ByteView p) {
  if (p.size() < 36) return std::nullopt;
  return FocusGainedEvent{
      .process_text = {},
      .token = field_at<uint64_t>(p, 20),
      .scope = field_at<uint64_t>(p, 28),
      .caret = {field_at<int32_t>(p, 0), field_at<int32_t>(p, 4), field_at<int32_t>(p, 8), field_at<int32_t>(p, 12)},
      .caret_source = field_at<uint32_t>(p, 16),
      .focus_extra = field_at<uint8_t>(p, 38),
      .input_disabled = field_at<uint8_t>(p, 36) != 0,
      .focus_flag2 = field_at<uint8_t>(p, 37),
  };
}

std::optional<HostDiagRecord> parse_host_diag(ByteView p) {
  if (p.size() < 64) return std::nullopt;
  HostDiagRecord r;
  r.pid_a = field_at<uint32_t>(p, 0);
  r.pid_b = field_at<uint32_t>(p, 4);
  std::memcpy(r.block1.data(), p.data() + 8, 16);
  std::memcpy(r.block2.data(), p.data() + 24, 16);
  r.diag_u64_1 = field_at<uint64_t>(p, 40);
  r.diag_u64_2 = field_at<uint64_t>(p, 48);
  r.diag_u32 = field_at<uint32_t>(p, 56);
  r.diag_b1 = field_at<uint8_t>(p, 60);
  r.diag_b2 = field_at<uint8_t>(p, 61);
  size_t cursor = 64;
  for (auto& text : r.texts) text = read_u16_string(p, cursor);
  return r;
}

void run_after_reply(Handler& h, uint16_t cmd, ByteView p, uint32_t client_pid) {
  switch (cmd) {
    case command::kFocusGained:
      // A foreign token was already reported when the message was dispatched.
      if (auto event = parse_focus_gained(p); event && token_matches(event->token, client_pid)) {
        guarded("handle_focus_gained", [&] { (void)h.handle_focus_gained(*event); }, kNothing);
      }
      return;
    case command::kInputScope: {
      if (p.size() < 14) return;
      const uint32_t pid = field_at<uint32_t>(p, 0);
      if (!pid_matches(pid, client_pid)) {
        log_foreign_pid("CMD_INPUT_SCOPE", pid, client_pid);
        return;
      }
      guarded("set_input_scope",
              [&] { h.set_input_scope(pid, field_at<uint8_t>(p, 4) != 0, field_at<uint8_t>(p, 5), field_at<uint64_t>(p, 6)); },
              kNothing);
      return;
    }
    case command::kHostDiag:
      if (auto record = parse_host_diag(p)) guarded("update_host_diag", [&] { h.update_host_diag(*record); }, kNothing);
      return;
    default:
      return;
  }
}

}  // namespace kavelune::bridge
