/*
 * Exchanges framed JSON messages with a server over a named pipe, in two ways. An RpcClient keeps
 * one connection, on which each call writes a request and then reads the next frame as its answer,
 * so calls and event reads on one client have to take turns. send_ctrl_request opens a connection
 * for a single request, checks who serves the pipe before writing, and sorts what goes wrong into
 * the kinds of CtrlFailure.
 */
#include "kavelune/rpc/client.h"

#include "kavelune/base/strict_json.h"
#include "kavelune/rpc/frame.h"

#include <fmt/format.h>

namespace kavelune::rpc {

Result<RpcClient> RpcClient::connect(std::string_view pipe_name, std::chrono::milliseconds timeout) {
  auto pipe = platform::connect_pipe(pipe_name, timeout, platform::PipeMode::byte_stream);
  if (!pipe) return fail(pipe.error());
  return RpcClient(std::move(*pipe));
}

Result<void> RpcClient::send_bytes(std::string_view bytes) {
  return pipe_.write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::string> RpcClient::read_body(std::chrono::milliseconds finish_within) {
  return read_frame(pipe_, {.finish_within = finish_within});
}

Result<Response> RpcClient::call(std::string_view method, const nlohmann::json& params) {
  // The id is used up even when the send fails, so a later call on this client never repeats it.
  const uint64_t id = next_id_++;
  if (auto sent = send_bytes(encode_frame(encode_request(id, method, params))); !sent) return fail(sent.error());
  auto body = read_body();
  if (!body) return fail(body.error());
  auto response = parse_response(*body);
  if (!response) return fail(response.error());
  // Guards against a late answer: if call 1 gave up reading and its answer is still in the pipe,
  // call 2 reads id 1 and fails here instead of returning another call's result.
  if (response->id != id) return fail("the response's id {} is not the request's {}", response->id, id);
  return response;
}

Result<nlohmann::json> RpcClient::call_result(std::string_view method, const nlohmann::json& params) {
  auto response = call(method, params);
  if (!response) return fail(response.error());
  if (response->error) return fail("{}", *response->error);
  // Relies on parse_response filling in `result` whenever there is no `error`.
  return std::move(*response->result);
}

Result<std::optional<nlohmann::json>> RpcClient::next_event(std::chrono::milliseconds timeout) {
  auto ready = pipe_.wait_readable(timeout);
  if (!ready) return fail(ready.error());
  // Passing the timeout is a normal outcome, an empty optional, so a polling caller can tell it
  // from a broken pipe.
  if (!*ready) return std::optional<nlohmann::json>();
  // `timeout` covers only the wait for data. Once some is there, the frame is read under
  // read_body's own 30-second default, so the call can take longer than `timeout`.
  auto body = read_body();
  if (!body) return fail(body.error());
  auto value = parse_strict_json(*body);
  if (!value) return fail(value.error());
  return std::optional<nlohmann::json>(std::move(*value));
}

namespace {

std::unexpected<CtrlError> ctrl_error(CtrlFailure kind, std::string message) {
  return std::unexpected(CtrlError{kind, std::move(message)});
}

}  // namespace

std::expected<nlohmann::json, CtrlError> send_ctrl_request(std::string_view pipe_name, std::string_view method,
                                                           const nlohmann::json& params,
                                                           std::chrono::milliseconds busy_wait) {
  auto pipe = platform::connect_pipe(pipe_name, busy_wait, platform::PipeMode::byte_stream);
  if (!pipe) return ctrl_error(CtrlFailure::Unreachable, pipe.error().message);
  if (auto checked = pipe->verify_server_user(); !checked) return ctrl_error(CtrlFailure::WrongServer, checked.error().message);
  const std::string frame = encode_frame(encode_request(1, method, params));
  if (auto sent = pipe->write(std::span(reinterpret_cast<const uint8_t*>(frame.data()), frame.size())); !sent) {
    return ctrl_error(CtrlFailure::Unanswered, sent.error().message);
  }
  auto body = read_frame_checked(*pipe, {.max_body = kMaxFrameBody, .finish_within = std::chrono::seconds(60)});
  if (!body) {
    // Each case returns, so below the switch `body` holds a frame. A new FrameFault needs a case
    // here, or it would fall through to the dereference of an empty `body`. Oversized and empty
    // frames count as Failed because the server did answer; a broken or late one counts as
    // Unanswered.
    switch (body.error().fault) {
      case FrameFault::Oversized: return ctrl_error(CtrlFailure::Failed, fmt::format("响应过大: {} 字节", body.error().length));
      case FrameFault::Empty: return ctrl_error(CtrlFailure::Failed, "EOF while parsing a value at line 1 column 0");
      case FrameFault::Io:
      case FrameFault::Late: return ctrl_error(CtrlFailure::Unanswered, body.error().message);
    }
  }
  auto answer = parse_response(*body, ResponseReading::lenient);
  if (!answer) return ctrl_error(CtrlFailure::Failed, answer.error().message);
  if (answer->error) return ctrl_error(CtrlFailure::Failed, std::move(*answer->error));
  return std::move(*answer->result);
}

}  // namespace kavelune::rpc
