// kavelune/rpc/request.h: the control pipe's request and response records and their JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelune/base/result.h"

namespace kavelune::rpc {

struct Request {
  int32_t version = 0;  // read and not used
  uint64_t id = 0;
  std::string method;
  nlohmann::json params;  // null when absent
};

// An object {version, id, method, params?} in any member order (others skipped) or an array in
// that order. The error texts are the reader's, each ending " at line L column C":
// "missing field `version`", "duplicate field `id`", "trailing characters", "invalid type:
// string \"7\", expected u64", "invalid value: integer `-1`, expected u64", "invalid length 2,
// expected struct Request with 4 elements", "EOF while parsing a value", "recursion limit exceeded".
Result<Request> parse_request(std::string_view body);

// The request as a client writes it: {"version":1,"id":..,"method":..,"params":..}.
std::string encode_request(uint64_t id, std::string_view method, const nlohmann::json& params);

struct Response {
  uint64_t id = 0;
  std::optional<nlohmann::json> result;
  std::optional<std::string> error;
};

// {"id":..,"result":..} or {"id":..,"error":".."}, compact, non-ASCII as it is. Fails when the
// value holds a text that is not UTF-8.
Result<std::string> encode_response(uint64_t id, const Result<nlohmann::json>& outcome);

// How a client reads a response. `strict` (the tests' and benches' client) wants exactly one of
// `result` and `error`; `lenient` (the command line) takes an absent `result` as null and skips
// any other member. Both fail on a key given twice, a missing or non-u64 `id` and an `error`
// that is not a text, with the reader's texts ("missing field `id`", "invalid type: ...").
enum class ResponseReading : uint8_t { strict, lenient };
Result<Response> parse_response(std::string_view body, ResponseReading reading = ResponseReading::strict);

}  // namespace kavelune::rpc
