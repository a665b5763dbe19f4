#include "kavelune/rpc/client.h"

#include "kavelune/base/strict_json.h"
#include "kavelune/rpc/frame.h"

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
  const uint64_t id = next_id_++;
  if (auto sent = send_bytes(encode_frame(encode_request(id, method, params))); !sent) return fail(sent.error());
  auto body = read_body();
  if (!body) return fail(body.error());
  auto response = parse_response(*body);
  if (!response) return fail(response.error());
  if (response->id != id) return fail("the response's id {} is not the request's {}", response->id, id);
  return response;
}

Result<nlohmann::json> RpcClient::call_result(std::string_view method, const nlohmann::json& params) {
  auto response = call(method, params);
  if (!response) return fail(response.error());
  if (response->error) return fail("{}", *response->error);
  return std::move(*response->result);
}

Result<std::optional<nlohmann::json>> RpcClient::next_event(std::chrono::milliseconds timeout) {
  auto ready = pipe_.wait_readable(timeout);
  if (!ready) return fail(ready.error());
  if (!*ready) return std::optional<nlohmann::json>();
  auto body = read_body();
  if (!body) return fail(body.error());
  auto value = parse_strict_json(*body);
  if (!value) return fail(value.error());
  return std::optional<nlohmann::json>(std::move(*value));
}

}  // namespace kavelune::rpc
