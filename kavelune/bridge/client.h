// kavelune/bridge/client.h: the client side of the bridge and push pipes, as the text-service
// module speaks it; used by the probe tool, the end-to-end tests and the benchmark.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/bridge/handler.h"
#include "kavelune/bridge/protocol.h"
#include "kavelune/platform/message_pipe.h"

namespace kavelune::bridge {

class BridgeClient {
 public:
  static Result<BridgeClient> connect(std::string_view pipe_name,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Sends one message and reads the reply message.
  Result<Bytes> request(uint16_t command, ByteView payload);
  // Sends one message with the no-reply bit.
  Result<void> notify(uint16_t command, ByteView payload);
  // Raw bytes as one pipe message, for malformed input.
  Result<void> send_raw(ByteView bytes) { return pipe_.write(bytes); }
  Result<Bytes> read_reply() { return platform::read_message(pipe_, kHeaderSize + kMaxPayload); }

  platform::MessagePipe& pipe() { return pipe_; }

 private:
  explicit BridgeClient(platform::MessagePipe pipe) : pipe_(std::move(pipe)) {}
  platform::MessagePipe pipe_;
};

class PushClient {
 public:
  // Connects, reads SERVICE_READY and sends the token.
  static Result<PushClient> connect(std::string_view pipe_name, uint64_t token,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The next push, or an error after `timeout` or at the end of the connection.
  Result<Bytes> next(std::chrono::milliseconds timeout);

  platform::MessagePipe& pipe() { return pipe_; }

 private:
  explicit PushClient(platform::MessagePipe pipe) : pipe_(std::move(pipe)) {}
  platform::MessagePipe pipe_;
};

// Payloads of the commands a client sends.
Bytes key_event_payload(const KeyEvent& event);
Bytes focus_gained_payload(uint64_t token, uint64_t scope = 0);

// One line describing a message for people: its command and the decoded fields of the common replies.
std::string describe_message(ByteView message);

}  // namespace kavelune::bridge
