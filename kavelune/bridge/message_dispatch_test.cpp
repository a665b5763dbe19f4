#include "kavelune/bridge/message_dispatch.h"

#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/recording_handler.h"
#include "kavelune/bridge/replies.h"

namespace kavelune::bridge {
namespace {

using testing::hex;
using testing::Payload;
using testing::RecordingHandler;
using testing::to_hex;
using Calls = std::vector<std::string>;

constexpr std::string_view kAckHex = "01 10 01 00 00 00 00 00";
constexpr std::string_view kNotHandledHex = "01 10 02 00 00 00 00 00";
constexpr std::string_view kNone = "none";

std::string show(const std::optional<Bytes>& reply) { return reply ? to_hex(*reply) : std::string(kNone); }

struct Case {
  std::string_view name;
  uint16_t command;
  bool no_reply;
  Bytes payload;
  Calls calls;
  std::string_view reply;
  Calls warnings = {};
};

void run_cases(std::initializer_list<Case> cases) {
  testing::LogCapture log;
  for (const auto& c : cases) {
    log.clear();
    RecordingHandler h;
    const auto reply = dispatch_command(h, c.command, c.no_reply, c.payload, 1, 0, nullptr);
    EXPECT_EQ(h.calls, c.calls) << c.name;
    EXPECT_EQ(show(reply), c.reply) << c.name;
    EXPECT_EQ(log.texts("WARN"), c.warnings) << c.name;
  }
}

const Bytes kCaret24 = Payload().i32(-1).i32(2).i32(3).i32(4).u32(5).u32(6);

TEST(DispatchCommand, KeyAndCommitRequests) {
  const Bytes key = Payload().u32(0x41).u32(0x1E0001).u32(3).u8(1).u8(1).u32(0x610000);
  const std::string key_call = "on_key_event vk=0x41 w2=0x1e0001 mods=3 w3=0x610000 type=1 toggles=1";
  run_cases({
      {"key", command::kKeyEvent, false, key, {key_call}, kNotHandledHex},
      {"key wanting no reply still gets it", command::kKeyEvent, true, key, {key_call}, kNotHandledHex},
      {"key of 17 bytes", command::kKeyEvent, false, Bytes(key.begin(), key.end() - 1), {}, kNotHandledHex,
       {"Invalid key payload: buffer too short: need 18, got 17"}},
      {"key of 5 bytes", command::kKeyEvent, true, Bytes(5), {}, kNotHandledHex,
       {"Invalid key payload: buffer too short: need 18, got 5"}},
      {"commit, no text", command::kCommitRequest, false, Payload().u32(0x41).u32(7),
       {"handle_commit_request key=0x41 word=0x7 text=''"}, kAckHex},
      {"commit, length past the end", command::kCommitRequest, false, Payload().u32(1).u32(0).u32(5),
       {"handle_commit_request key=0x1 word=0x0 text=''"}, kAckHex},
      {"commit, huge length", command::kCommitRequest, false, Payload().u32(1).u32(0).u32(0xFFFFFFFF).text("ab"),
       {"handle_commit_request key=0x1 word=0x0 text=''"}, kAckHex},
      {"commit with text", command::kCommitRequest, false, Payload().u32(1).u32(0).u32(2).text("ab"),
       {"handle_commit_request key=0x1 word=0x0 text='ab'"}, kAckHex},
      {"commit, ill-formed text", command::kCommitRequest, false, Payload().u32(1).u32(0).u32(1).u8(0xFF),
       {"handle_commit_request key=0x1 word=0x0 text=''"}, kAckHex},
      {"commit of 7 bytes", command::kCommitRequest, true, Bytes(7), {}, kAckHex,
       {"Invalid commit request payload: buffer too short: need 8, got 7"}},
  });
}

TEST(DispatchCommand, FocusMessages) {
  const Bytes focus36 = Payload().i32(1).i32(2).i32(3).i32(4).u32(5).u64(0x1234).u64(0x99);
  const Bytes focus39 = Payload().raw(focus36).u8(1).u8(2).u8(9);
  run_cases({
      {"focus of 20 bytes", command::kFocusGained, false, Bytes(20), {"focus_initial_state token=0x0"},
       "01 10 0d 02 04 00 00 00 02 00 00 00"},
      {"focus of 36 bytes", command::kFocusGained, false, focus36,
       {"handle_focus_gained_caret 1,2,3,4 source=5 extra=0", "focus_initial_state token=0x1234"},
       "01 10 0d 02 04 00 00 00 02 00 00 00"},
      {"focus of 39 bytes: extra is byte 38", command::kFocusGained, false, focus39,
       {"handle_focus_gained_caret 1,2,3,4 source=5 extra=9", "focus_initial_state token=0x1234"},
       "01 10 0d 02 04 00 00 00 02 00 00 00"},
      {"focus, no reply", command::kFocusGained, true, focus36, {"handle_focus_gained_caret 1,2,3,4 source=5 extra=0"},
       kNone},
      {"focus lost", command::kFocusLost, false, Payload().u64(0x55).u8(2), {"handle_focus_lost token=0x55 reason=2"},
       kAckHex},
      {"focus lost, reason 4", command::kFocusLost, false, Payload().u64(0x55).u8(4),
       {"handle_focus_lost token=0x55 reason=0"}, kAckHex},
      {"focus lost, short", command::kFocusLost, true, Bytes(3), {"handle_focus_lost token=0x0 reason=0"}, kNone},
      {"focus process", command::kFocusProcess, false, Payload().u64(0x77), {"handle_focus_process token=0x77"}, kNone},
      {"ime deactivated, short", command::kImeDeactivated, false, Bytes(7), {"handle_ime_deactivated token=0x0"},
       kNone},
  });
}

TEST(DispatchCommand, ModesMenusAndCandidates) {
  run_cases({
      {"context flags", command::kContextFlags, false, Payload().u32(0x10), {"set_context_flags 0x10"}, kNone},
      {"context flags, short", command::kContextFlags, false, Bytes(3, 0xFF), {"set_context_flags 0x0"}, kNone},
      {"toggle", command::kToggleMode, true, {}, {"toggle_mode"}, kAckHex},
      {"set mode", command::kSetMode, false, hex("01 00 00 00"), {"set_chinese_mode true"}, kAckHex},
      {"set mode, short", command::kSetMode, false, hex("01"), {"set_chinese_mode false"}, kAckHex},
      {"menu command", command::kMenuCommand, true, Payload().text("设置"), {"handle_menu_command '设置'"}, kAckHex},
      {"menu command, ill-formed", command::kMenuCommand, false, hex("61 ff"), {"handle_menu_command ''"}, kAckHex},
      {"cancel composition", command::kCancelComposition, false, {}, {"reset_input_state"}, kNone},
      {"show menu", command::kShowMenu, false, Payload().i32(-5).i32(7), {"show_menu_at -5 7"}, kAckHex},
      {"show menu, short", command::kShowMenu, true, Payload().i32(-5), {"show_menu_at -2147483648 -2147483648"}, kAckHex},
      {"click", command::kCandidateClick, false, Payload().i32(-1), {"handle_candidate_click -1"}, kAckHex},
      {"click, short", command::kCandidateClick, false, Bytes(2), {}, kAckHex},
      {"click, no reply", command::kCandidateClick, true, Payload().i32(2), {"handle_candidate_click 2"}, kNone},
      {"hover", command::kCandidateHover, false, Payload().i32(-3), {"handle_candidate_hover -3"}, kAckHex},
      {"hover, short", command::kCandidateHover, true, Bytes(3), {}, kNone},
      {"scroll", command::kCandidateScroll, false, Payload().i32(-120), {"handle_candidate_scroll -120"}, kAckHex},
      {"scroll, short", command::kCandidateScroll, false, Bytes(1), {}, kAckHex},
      {"menu action", command::kCandidateMenuAction, true, Payload().u32(2).u32(3).text("pin"),
       {"handle_candidate_context_menu 2 'pin'"}, kAckHex},
      {"menu action, name past the end", command::kCandidateMenuAction, false, Payload().u32(2).u32(4).text("pin"), {},
       kAckHex},
      {"menu action, ill-formed name", command::kCandidateMenuAction, false, Payload().u32(2).u32(1).u8(0xC0),
       {"handle_candidate_context_menu 2 ''"}, kAckHex},
      {"menu id", command::kMenuActionId, true, Payload().u32(9), {"handle_menu_action_id 9"}, kAckHex},
      {"menu id, short", command::kMenuActionId, false, Bytes(3), {}, kAckHex},
  });
}

TEST(DispatchCommand, CaretHostAndOtherMessages) {
  const Bytes diag_texts = Payload().u32(1).text("a").u32(0).u32(2).text("bc");
  run_cases({
      {"caret, 24 bytes", command::kCaretUpdate, false, kCaret24, {"handle_caret_update -1,2,3,4 source=5 extra=6"},
       kAckHex},
      {"caret, 20 bytes", command::kCaretUpdate, false, Bytes(kCaret24.begin(), kCaret24.begin() + 20),
       {"handle_caret_update -1,2,3,4 source=5 extra=0"}, kAckHex},
      {"caret, 19 bytes", command::kCaretUpdate, true, Bytes(kCaret24.begin(), kCaret24.begin() + 19),
       {"handle_caret_update -1,2,3,0 source=0 extra=0"}, kNone},
      {"caret, 11 bytes", command::kCaretUpdate, false, Bytes(11), {}, kAckHex},
      {"probe, 24 bytes", command::kCaretProbe, false, kCaret24, {"caret_probe -1,2,3,4 source=5 extra=6"}, kNone},
      {"probe, 20 bytes", command::kCaretProbe, false, Bytes(kCaret24.begin(), kCaret24.begin() + 20),
       {"caret_probe -1,2,3,4 source=5 extra=0"}, kNone},
      {"probe, 19 bytes", command::kCaretProbe, false, Bytes(19), {}, kNone,
       {"CMD_CARET_PROBE 载荷不足 20 字节（收到 19），丢弃"}},
      {"caret pending", command::kCaretPending, false, {}, {"caret_pending"}, kNone},
      {"selection", command::kSelectionChanged, false, Payload().u16(7), {"selection_changed 7"}, kNone},
      {"selection, short", command::kSelectionChanged, false, Bytes(1, 7), {"selection_changed 0"}, kNone},
      {"host-render failure", command::kHostRenderFailed, false, Payload().u32(3), {"report_host_render_failure 3"},
       kNone},
      {"host-render setup without registry", command::kHostRenderSetup, true, {}, {}, kAckHex},
      {"input scope is answered first", command::kInputScope, false, Bytes(14), {}, kNotHandledHex},
      {"input scope, no reply", command::kInputScope, true, Bytes(14), {}, kNone},
      {"host diag is answered first", command::kHostDiag, false, Bytes(64), {}, kNotHandledHex},
      {"diag texts", command::kHostDiagText, true, diag_texts, {"set_host_diag_text 'a' '' 'bc'"}, kAckHex},
      {"diag texts, third missing", command::kHostDiagText, false,
       Bytes(diag_texts.begin(), diag_texts.end() - 1), {}, kAckHex},
      {"commit stats", command::kHostCommitStats, false, Payload().u32(1).u32(2).u32(3).u32(4).u32(5),
       {"record_host_commit_stats 1 2 3 4"}, kNone},
      {"commit stats, 16 bytes", command::kHostCommitStats, false, Bytes(16), {}, kNone},
      {"extension", command::kExt, false, Payload().u32(1).text("k").u32(2).u8(1).u8(2),
       {"handle_extension 'k' 01 02"}, kAckHex},
      {"extension, kind not UTF-8", command::kExt, false, Payload().u32(1).u8(0xFF).u32(0), {}, kAckHex,
       {"CMD_EXT 载荷无法解析（长度 9），忽略"}},
      {"extension, data past the end", command::kExt, true, Payload().u32(1).text("k").u32(3).u8(1), {}, kNone,
       {"CMD_EXT 载荷无法解析（长度 10），忽略"}},
      {"extension, no data count", command::kExt, false, Payload().u32(1).text("k").u16(0), {}, kAckHex,
       {"CMD_EXT 载荷无法解析（长度 7），忽略"}},
      {"extension, kind past the end", command::kExt, false, Payload().u32(0xFFFFFFF0).text("k"), {}, kAckHex,
       {"CMD_EXT 载荷无法解析（长度 5），忽略"}},
      {"status broadcast from a client", reply::kStatusBroadcast, false, {}, {}, kNotHandledHex,
       {"Unknown command: 0x0206"}},
      {"unknown, no reply", 0x7777, true, {}, {}, kNone, {"Unknown command: 0x7777"}},
  });
}

TEST(DispatchCommand, ModeChangeReplies) {
  const StatusUpdateData status{.chinese_mode = true, .icon_label = "中"};
  struct Case {
    uint16_t command;
    Bytes payload;
    ModeChange change;
    std::string_view reply;
  };
  for (const auto& c : std::initializer_list<Case>{
           // Committed text wins; its Chinese bit comes from the status for a toggle...
           {command::kToggleMode, {}, {status, "ab"},
            "01 10 01 01 0e 00 00 00 05 00 00 00 02 00 00 00 00 00 00 00 61 62"},
           {command::kToggleMode, {}, {std::nullopt, "ab"},
            "01 10 01 01 0e 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 61 62"},
           // ...and from the request for a set.
           {command::kSetMode, hex("01 00 00 00"), {std::nullopt, "a"},
            "01 10 01 01 0d 00 00 00 05 00 00 00 01 00 00 00 00 00 00 00 61"},
           {command::kSetMode, hex("00 00 00 00"), {status, "a"},
            "01 10 01 01 0d 00 00 00 01 00 00 00 01 00 00 00 00 00 00 00 61"},
           {command::kToggleMode, {}, {status, ""}, "01 10 02 02 0f 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 e4 b8 ad"},
           {command::kSetMode, {}, {}, kAckHex},
       }) {
    RecordingHandler h;
    h.mode_change = c.change;
    EXPECT_EQ(show(dispatch_command(h, c.command, false, c.payload, 1, 0, nullptr)), c.reply);
  }
  RecordingHandler h;
  h.status = status;
  EXPECT_EQ(show(dispatch_command(h, command::kMenuCommand, false, {}, 1, 0, nullptr)),
            "01 10 02 02 0f 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 e4 b8 ad");
  h.commit_reply = CommitReply{"x", "y", 0x20, false, true};
  EXPECT_EQ(show(dispatch_command(h, command::kCommitRequest, false, Bytes(8), 1, 0, nullptr)),
            "01 10 05 01 0e 00 00 00 20 00 06 00 01 00 00 00 01 00 00 00 78 79");
}

Bytes batch(uint16_t count, std::initializer_list<Bytes> messages) {
  Payload p;
  p.u16(count).u16(0);
  for (const auto& m : messages) p.raw(m);
  return p;
}

TEST(DispatchCommand, Batches) {
  const Bytes click = encode_message(command::kCandidateClick, Payload().i32(1));
  const Bytes click_quiet = encode_message(command::kCandidateClick, Payload().i32(2), 0x9001);
  const Bytes toggle = encode_message(command::kToggleMode, {});
  const Bytes version2 = encode_message(command::kToggleMode, {}, 0x2001);
  struct Case {
    std::string_view name;
    bool no_reply;
    Bytes payload;
    Calls calls;
    std::string_view reply;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"two replies", false, batch(2, {click, toggle}), {"handle_candidate_click 1", "toggle_mode"},
            "01 10 02 0f 14 00 00 00 02 00 00 00 01 10 01 00 00 00 00 00 01 10 01 00 00 00 00 00"},
           {"a bad sub-header stops the batch", false, batch(3, {click, version2, toggle}),
            {"handle_candidate_click 1"}, "01 10 02 0f 0c 00 00 00 01 00 00 00 01 10 01 00 00 00 00 00"},
           {"no-reply subs add nothing, the batch still answers", true, batch(2, {click_quiet, click_quiet}),
            {"handle_candidate_click 2", "handle_candidate_click 2"}, "01 10 02 0f 04 00 00 00 00 00 00 00"},
           {"count is a limit", false, batch(1, {click, toggle}), {"handle_candidate_click 1"},
            "01 10 02 0f 0c 00 00 00 01 00 00 00 01 10 01 00 00 00 00 00"},
           {"sub-payload past the end", false,
            batch(2, {click, Bytes(toggle.begin(), toggle.end() - 8), hex("01 10 07 02 01 00 00 00")}),
            {"handle_candidate_click 1"}, "01 10 02 0f 0c 00 00 00 01 00 00 00 01 10 01 00 00 00 00 00"},
           {"fewer than 8 bytes left", false, batch(2, {click, hex("01 10 07 02 00 00 00")}),
            {"handle_candidate_click 1"}, "01 10 02 0f 0c 00 00 00 01 00 00 00 01 10 01 00 00 00 00 00"},
           {"never-reply subs", false, batch(1, {encode_message(command::kCaretPending, {})}), {"caret_pending"},
            "01 10 02 0f 04 00 00 00 00 00 00 00"},
           {"shorter than 4 bytes", false, hex("01 00 00"), {}, kAckHex},
           {"a batch inside a batch", false, batch(1, {encode_message(command::kBatch, batch(1, {toggle}))}),
            {"toggle_mode"},
            "01 10 02 0f 18 00 00 00 01 00 00 00 01 10 02 0f 0c 00 00 00 01 00 00 00 01 10 01 00 00 00 00 00"},
       }) {
    RecordingHandler h;
    EXPECT_EQ(show(dispatch_command(h, command::kBatch, c.no_reply, c.payload, 1, 0, nullptr)), c.reply) << c.name;
    EXPECT_EQ(h.calls, c.calls) << c.name;
  }
}

TEST(DispatchCommand, DeeplyNestedBatchesAreRefusedNotRecursed) {
  // One message nesting 100,000 batches: a third level is refused as malformed.
  constexpr uint32_t kLevels = 100000;
  Payload p;
  for (uint32_t level = kLevels; level > 1; --level) {
    // Each nested batch holds the rest: 12 bytes per level below it, then the 8-byte toggle.
    p.u16(1).u16(0).u16(0x1001).u16(command::kBatch).u32(4 + 12 * (level - 2) + 8);
  }
  p.u16(1).u16(0).message(command::kToggleMode, {});
  testing::LogCapture log;
  RecordingHandler h;
  const ByteView payload = p.bytes();
  EXPECT_EQ(show(dispatch_command(h, command::kBatch, false, payload, 1, 0, nullptr)),
            "01 10 02 0f 18 00 00 00 01 00 00 00 01 10 02 0f 0c 00 00 00 01 00 00 00 01 10 01 00 00 00 00 00");
  EXPECT_TRUE(h.calls.empty());
  ASSERT_EQ(log.texts("WARN").size(), 1u);
  EXPECT_TRUE(log.texts("WARN")[0].starts_with("CMD_BATCH 嵌套超过 2 层，拒绝")) << log.texts("WARN")[0];
}

struct FakeHostRender final : HostRenderSetup {
  Calls calls;
  Result<std::vector<HostRenderRecord>> answer = fail("setup: pid=77 不在 host-render 白名单中");
  void mark_active_client(uint32_t conn_id, uint32_t pid) override {
    calls.push_back(fmt::format("active {} {}", conn_id, pid));
  }
  Result<std::vector<HostRenderRecord>> setup(uint32_t conn_id, uint32_t pid) override {
    calls.push_back(fmt::format("setup {} {}", conn_id, pid));
    return answer;
  }
};

TEST(DispatchCommand, HostRenderSetupAndActiveConnection) {
  testing::LogCapture log;
  FakeHostRender host;
  RecordingHandler h;
  EXPECT_EQ(show(dispatch_command(h, command::kHostRenderSetup, false, hex("ff"), 3, 77, &host)), kAckHex);
  EXPECT_EQ(log.texts("DEBUG"),
            Calls{"host_render setup 拒绝 conn_id=3 pid=77: setup: pid=77 不在 host-render 白名单中"});

  host.answer = std::vector<HostRenderRecord>{{1, kHostRenderSectionSize, "S", "E"}};
  EXPECT_EQ(show(dispatch_command(h, command::kHostRenderSetup, true, {}, 3, 77, &host)),
            "01 10 01 05 1a 00 00 00 03 00 00 00 01 00 00 00 01 00 00 00 00 00 40 00 01 00 00 00 01 00 00 00 53 45");

  host.calls.clear();
  for (uint16_t cmd : {command::kKeyEvent, command::kFocusGained, command::kFocusProcess, command::kFocusLost,
                       command::kCaretUpdate, command::kToggleMode}) {
    dispatch_command(h, cmd, true, {}, 4, 77, &host);
  }
  // Inside a batch too.
  dispatch_command(h, command::kBatch, true, batch(1, {encode_message(command::kKeyEvent, {})}), 5, 77, &host);
  EXPECT_EQ(host.calls, (Calls{"active 4 77", "active 4 77", "active 4 77", "active 5 77"}));
}

TEST(DispatchCommand, PayloadNamingAnotherProcessIsIgnored) {
  const uint64_t own = uint64_t{77} << 32 | 5, other = uint64_t{78} << 32 | 5;
  const auto focus = [](uint64_t token) { return Payload().zeros(20).u64(token).u64(0).bytes(); };
  struct Case {
    std::string_view name;
    uint16_t command;
    Bytes payload;
    uint32_t client_pid;
    size_t calls;
    std::string_view reply;
    Calls warnings;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"focus, own token", command::kFocusGained, focus(own), 77, 2, "01 10 0d 02 04 00 00 00 02 00 00 00", {}},
           {"focus, token without pid", command::kFocusGained, focus(5), 77, 2, "01 10 0d 02 04 00 00 00 02 00 00 00", {}},
           {"focus, peer unknown", command::kFocusGained, focus(other), 0, 2, "01 10 0d 02 04 00 00 00 02 00 00 00", {}},
           {"focus, foreign token", command::kFocusGained, focus(other), 77, 0, kNotHandledHex,
            {"CMD_FOCUS_GAINED: 载荷中的 pid=78 与连接的客户端 pid=77 不符，忽略"}},
           {"focus lost, foreign token", command::kFocusLost, Payload().u64(other), 77, 0, kNotHandledHex,
            {"CMD_FOCUS_LOST: 载荷中的 pid=78 与连接的客户端 pid=77 不符，忽略"}},
           {"focus process, foreign token", command::kFocusProcess, Payload().u64(other), 77, 0, kNone,
            {"CMD_FOCUS_PROCESS: 载荷中的 pid=78 与连接的客户端 pid=77 不符，忽略"}},
           {"deactivated, foreign token", command::kImeDeactivated, Payload().u64(other), 77, 0, kNone,
            {"CMD_IME_DEACTIVATED: 载荷中的 pid=78 与连接的客户端 pid=77 不符，忽略"}},
           {"deactivated, own token", command::kImeDeactivated, Payload().u64(own), 77, 1, kNone, {}},
       }) {
    testing::LogCapture log;
    FakeHostRender host;
    RecordingHandler h;
    EXPECT_EQ(show(dispatch_command(h, c.command, false, c.payload, 1, c.client_pid, &host)), c.reply) << c.name;
    EXPECT_EQ(h.calls.size(), c.calls) << c.name;
    EXPECT_EQ(log.texts("WARN"), c.warnings) << c.name;
    run_after_reply(h, c.command, c.payload, c.client_pid);
    if (c.calls == 0) {
      EXPECT_TRUE(h.calls.empty()) << c.name;
      EXPECT_TRUE(host.calls.empty()) << c.name;  // an ignored message does not make its connection active
    }
  }
}

TEST(RunAfterReply, BuildsTheRecordsOfTheDeferredWork) {
  const Bytes focus = Payload().i32(1).i32(2).i32(3).i32(4).u32(5).u64(uint64_t{77} << 32).u64(0xAB).u8(7).u8(8).u8(9);
  Payload diag;
  diag.u32(77).u32(78);
  for (int i = 0; i < 32; ++i) diag.u8(static_cast<uint8_t>(i));
  diag.u64(0x11).u64(0x22).u32(33).u8(1).u8(2).u16(0xFFFF).u16(1).text("a").u16(9).text("bc");
  const Bytes scope = Payload().u32(77).u8(2).u8(3).u64(0x400);
  struct Case {
    std::string_view name;
    uint16_t command;
    Bytes payload;
    uint32_t client_pid;
    Calls calls;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"focus", command::kFocusGained, focus, 77,
            {"handle_focus_gained token=0x4d00000000 scope=0xab caret=[1, 2, 3, 4] source=5 extra=9 disabled=true "
             "flag2=8 text=''"}},
           {"focus, 35 bytes", command::kFocusGained, Bytes(focus.begin(), focus.begin() + 35), 77, {}},
           {"focus, foreign token", command::kFocusGained, focus, 76, {}},
           {"input scope", command::kInputScope, scope, 77, {"set_input_scope pid=77 disabled=true reserved=3 scope=0x400"}},
           {"input scope, peer unknown", command::kInputScope, scope, 0,
            {"set_input_scope pid=77 disabled=true reserved=3 scope=0x400"}},
           {"input scope, foreign pid", command::kInputScope, scope, 76, {}},
           {"input scope, 13 bytes", command::kInputScope, Bytes(scope.begin(), scope.end() - 1), 77, {}},
           {"host diag", command::kHostDiag, diag, 77,
            {"update_host_diag pids=77,78 blocks=000102030405060708090a0b0c0d0e0f|101112131415161718191a1b1c1d1e1f "
             "u64=0x11,0x22 u32=33 b=1,2 texts='a','bc',''"}},
           {"host diag, 63 bytes", command::kHostDiag, Bytes(diag.bytes().begin(), diag.bytes().begin() + 63), 77, {}},
           {"other commands", command::kToggleMode, {}, 77, {}},
       }) {
    RecordingHandler h;
    run_after_reply(h, c.command, c.payload, c.client_pid);
    EXPECT_EQ(h.calls, c.calls) << c.name;
  }
}

TEST(DispatchCommand, AThrowingHandlerGetsTheNeutralAnswer) {
  testing::LogCapture log;
  RecordingHandler h;
  h.throws = true;
  h.key_action = Consumed{};
  h.commit_reply = CommitReply{};
  h.status = StatusUpdateData{};
  struct Case {
    uint16_t command;
    Bytes payload;
    std::string_view reply;
  };
  for (const auto& c : std::initializer_list<Case>{
           {command::kKeyEvent, Bytes(18), kNotHandledHex},
           {command::kFocusGained, Bytes(36), "01 10 0d 02 04 00 00 00 01 00 00 00"},
           {command::kCommitRequest, Bytes(8), kAckHex},
           {command::kToggleMode, {}, kAckHex},
           {command::kMenuCommand, {}, kAckHex},
           {command::kFocusLost, {}, kAckHex},
           {command::kExt, Payload().u32(0).u32(0), kAckHex},
       }) {
    EXPECT_EQ(show(dispatch_command(h, c.command, false, c.payload, 1, 0, nullptr)), c.reply) << c.command;
  }
  run_after_reply(h, command::kHostDiag, Bytes(64), 0);
  const auto errors = log.texts("ERROR");
  ASSERT_EQ(errors.size(), 9u);  // focus gained fails twice
  EXPECT_EQ(errors[0], "Handler on_key_event 异常，按中性结果应答: handler failure");
}

TEST(DispatchCommand, CaretProbeLogsItsArrival) {
  testing::LogCapture log;
  RecordingHandler h;
  dispatch_command(h, command::kCaretProbe, false, Bytes(19), 1, 0, nullptr);
  EXPECT_EQ(log.texts("DEBUG"), Calls{"CMD_CARET_PROBE 到达: payload=19 字节"});
}

}  // namespace
}  // namespace kavelune::bridge
