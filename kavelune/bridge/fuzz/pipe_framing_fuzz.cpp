// libFuzzer target for the bridge pipe's framing and the push handshake, over real pipes: the
// bridge and push servers run in this process and every input is one client's messages.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target bridge_pipe_fuzz
//   build/fuzz/kavelune/bridge/bridge_pipe_fuzz -max_total_time=600 /tmp/bridge-pipe-corpus kavelune/bridge/fuzz/pipe_seeds
//
// Input: a scene byte, then messages, each a little-endian u16 length and that many bytes. Scene
// bit 0 sends the messages to the push pipe (the first is the token), else to the bridge pipe.
// Checked beyond "no crash": every reply frames exactly what it carries, and the server lets go
// of the connection once the client has gone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/recording_handler.h"
#include "kavelune/bridge/server.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/platform/service_process.h"

namespace {

using namespace kavelune::bridge;

struct Servers {
  std::string bridge_name = testing::unique_pipe("\\\\.\\pipe\\kavelune_input_fuzz");
  std::string push_name = testing::unique_pipe("\\\\.\\pipe\\kavelune_input_fuzz_push");
  std::shared_ptr<testing::RecordingHandler> handler = std::make_shared<testing::RecordingHandler>();
  std::unique_ptr<BridgeServer> bridge;
  std::unique_ptr<PushServer> push;

  Servers() {
    handler->key_action = InsertText{"中", "zh", true, true, false};
    bridge = std::move(*start_bridge_server({bridge_name, handler, nullptr}));
    push = std::move(*start_push_server(push_name, std::make_shared<PushRegistry>(),
                                        PushServerOptions{.token_timeout = std::chrono::milliseconds(50)}));
  }
};

// Lives to the end of the process (its threads never stop); its socket files go when the run
// ends (libFuzzer calls exit).
Servers& servers() {
  static Servers* s = [] {
    auto* made = new Servers;
    std::atexit(kavelune::platform::remove_own_named_objects);
    return made;
  }();
  return *s;
}

using kavelune::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Servers& s = servers();
  const bool push = data[0] & 1;
  auto pipe = kavelune::platform::connect_pipe(push ? s.push_name : s.bridge_name);
  check(pipe.has_value());
  if (push) {
    const auto ready = kavelune::platform::read_message(*pipe, 64);
    check(ready && ready->size() == kHeaderSize);
  }
  size_t at = 1;
  while (at + 2 <= size) {
    const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    at += 2;
    if (length == 0) continue;  // a pipe message is never empty
    if (!pipe->write(std::span(data + at, length))) break;
    at += length;
    if (push) continue;
    // Answers come in order; one is enough to see the frame was served before the next is sent.
    if (const auto waited = pipe->wait_readable(std::chrono::milliseconds(20)); waited && *waited) {
      const auto reply = kavelune::platform::read_message(*pipe, 1 << 20);
      if (!reply) break;
      const auto header = decode_header(*reply);
      check(header && header->length == reply->size() - kHeaderSize);
    }
  }
  pipe->disconnect();
  pipe = kavelune::Result<kavelune::platform::MessagePipe>(kavelune::platform::MessagePipe());
  if (!push) check(testing::eventually([&] { return s.bridge->connection_count() == 0; }, std::chrono::seconds(5)));
  return 0;
}
