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

}  // namespace kavelune::rpc
