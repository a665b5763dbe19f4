// The control pipe's request reader on arbitrary bodies, and the response writer on what it read.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target rpc_request_fuzz
//   build/fuzz/kavelune/rpc/rpc_request_fuzz -max_total_time=600 kavelune/rpc/fuzz/seeds
//
// Properties: the reader never crashes and every refusal names a position; an accepted request
// agrees with nlohmann's own parse of the body, and its response is one readable frame body.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/rpc/request.h"

namespace {

using nlohmann::json;

using kavelune::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto request = kavelune::rpc::parse_request(body);
  if (!request) {
    check(request.error().message.find(" at line ") != std::string::npos);
    return 0;
  }
  const json loose = json::parse(body, nullptr, false);
  check(!loose.is_discarded());
  check(loose.is_object() || loose.is_array());
  auto encoded = kavelune::rpc::encode_response(request->id, request->params);
  check(encoded.has_value());  // the reader accepted only UTF-8, so the writer can write it back
  auto back = kavelune::rpc::parse_response(*encoded);
  check(back && back->id == request->id && back->result == request->params);
  return 0;
}
