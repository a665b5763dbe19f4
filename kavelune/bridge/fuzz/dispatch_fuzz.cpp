// Feeds arbitrary byte streams, read as one connection's frames, through header decoding,
// `dispatch_command` and the after-reply work, with a recording handler behind them.
//
//   cmake --preset fuzz -B build/bridge-fuzz && cmake --build build/bridge-fuzz --target bridge_dispatch_fuzz
//   mkdir -p /tmp/bridge-corpus
//   build/bridge-fuzz/kavelune/bridge/bridge_dispatch_fuzz -max_total_time=120 /tmp/bridge-corpus kavelune/bridge/fuzz/seeds
//
// The first byte sets the scene: bit 0 the peer's pid is known, bit 1 a host-render registry is
// present, bit 2 every handler operation throws, the rest picks the key action the core answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/recording_handler.h"

namespace {

using namespace kavelune::bridge;

struct FuzzHostRender final : HostRenderSetup {
  void mark_active_client(uint32_t, uint32_t) override {}
  kavelune::Result<std::vector<HostRenderRecord>> setup(uint32_t conn_id, uint32_t) override {
    if (conn_id % 2) return kavelune::fail("setup: refused");
    return std::vector<HostRenderRecord>{{0, kHostRenderSectionSize, "S", "E"}, {1, kHostRenderSectionSize, "", ""}};
  }
};

KeyAction pick_action(unsigned index) {
  switch (index % 15) {
    case 0: return InsertText{"中", "zh", true, true, false};
    case 1: return UpdateComposition{"ni", 2};
    case 2: return ClearComposition{};
    case 3: return PassThrough{};
    case 4: return StatusUpdate{{true, false, true, false, true, "中", {1, 2}, {3}}};
    case 5: return Consumed{};
    case 6: return NotHandled{};
    case 7: return InsertTextWithCursor{"()", 1};
    case 8: return MoveCursorRight{1};
    case 9: return DeletePair{};
    case 10: return ReplaceBackward{1, "x"};
    case 11: return HoldComposition{"h", 300};
    case 12: return CommitReplacingHeld{"r", true};
    case 13: return CommitAndHoldComposition{"a", "b", 5};
    default: return CommitThenDeferComposition{"a", "b", 5};
  }
}

// Every message the service writes must frame exactly what it carries.
void check_reply(const Bytes& reply) {
  const auto header = decode_header(reply);
  if (!header || header->flags != kServiceFlags || header->length != reply.size() - kHeaderSize) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t scene = data[0];
  ByteView stream(data + 1, size - 1);

  testing::RecordingHandler handler;
  handler.throws = (scene & 4) != 0;
  handler.key_action = pick_action(scene >> 3);
  handler.mode_change = {StatusUpdateData{.chinese_mode = true, .icon_label = "中"}, (scene & 8) ? "x" : ""};
  handler.status = StatusUpdateData{};
  handler.commit_reply = CommitReply{"t", "c", 0x20, true, false};
  FuzzHostRender host;
  const uint32_t client_pid = (scene & 1) ? 77 : 0;

  // As the frame loop does: a bad header or a short payload ends the connection.
  for (uint32_t conn_id = 1; stream.size() >= kHeaderSize; ++conn_id) {
    const auto header = decode_header(stream);
    if (!header || header->length > stream.size() - kHeaderSize) break;
    const ByteView payload = stream.subspan(kHeaderSize, header->length);
    const auto reply = dispatch_command(handler, header->command, header->no_reply(), payload, conn_id, client_pid,
                                        (scene & 2) ? &host : nullptr);
    if (reply) check_reply(*reply);
    run_after_reply(handler, header->command, payload, client_pid);
    handler.calls.clear();
    stream = stream.subspan(kHeaderSize + header->length);
  }
  return 0;
}
