// kavelune/rpc/client.h: a client of the control and events pipes, as the command line, the
// probe, the tests and the benches speak them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelune/base/result.h"
#include "kavelune/platform/message_pipe.h"
#include "kavelune/rpc/request.h"

namespace kavelune::rpc {

class RpcClient {
 public:
  static Result<RpcClient> connect(std::string_view pipe_name,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // One request and its response on this connection; the ids count up from 1.
  Result<Response> call(std::string_view method, const nlohmann::json& params = nullptr);
  // The result, or the response's error as the error.
  Result<nlohmann::json> call_result(std::string_view method, const nlohmann::json& params = nullptr);

  // Raw frames, for tests of the framing.
  Result<void> send_bytes(std::string_view bytes);
  Result<std::string> read_body(std::chrono::milliseconds finish_within = std::chrono::seconds(30));

  // Events pipe: the next {"event", "data"} frame; false when `timeout` passed first.
  Result<std::optional<nlohmann::json>> next_event(std::chrono::milliseconds timeout);

  platform::MessagePipe& pipe() { return pipe_; }

 private:
  explicit RpcClient(platform::MessagePipe pipe) : pipe_(std::move(pipe)) {}
  platform::MessagePipe pipe_;
  uint64_t next_id_ = 1;
};

// Why one request of the command line got no usable answer.
enum class CtrlFailure : uint8_t {
  Unreachable,  // the pipe could not be opened (absent, every instance busy past the wait, denied)
  WrongServer,  // the process serving the pipe is not of this user: nothing was sent
  Unanswered,   // the server closed or failed the connection before its answer was whole
  Failed,       // an answer came: an error answer, an oversized one, one that does not read
};
struct CtrlError {
  CtrlFailure kind = CtrlFailure::Failed;
  std::string message;
};

// One request on a connection of its own: {"version":1,"id":1,"method","params"}, then one
// answer. The server's user is checked before anything is sent. A busy pipe is waited for up to
// `busy_wait`; the answer is waited for as long as the server keeps the connection. The answer's
// `id` is required but not compared; a null or absent `result` is null; an `error` text fails
// with exactly that text; a length above 16 MiB fails with "响应过大: {} 字节" unread.
std::expected<nlohmann::json, CtrlError> send_ctrl_request(std::string_view pipe_name, std::string_view method,
                                                           const nlohmann::json& params,
                                                           std::chrono::milliseconds busy_wait = std::chrono::seconds(5));

}  // namespace kavelune::rpc
