// The client's response reader, both ways of reading, on arbitrary answers.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target rpc_response_fuzz
//   build/fuzz/kavelune/rpc/rpc_response_fuzz -max_total_time=600 /tmp/rpc-response-corpus kavelune/rpc/fuzz/response_seeds
//
// Properties: a strict read holds exactly one of result and error, a lenient one a result
// exactly when it has no error; what the strict reader takes the lenient one takes alike; a
// read answer written again by the server's writer reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/rpc/request.h"

namespace {

using kavelune::rpc::ResponseReading;

using kavelune::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto strict = kavelune::rpc::parse_response(body, ResponseReading::strict);
  auto lenient = kavelune::rpc::parse_response(body, ResponseReading::lenient);
  if (lenient) check(lenient->result.has_value() != lenient->error.has_value());
  if (!strict) return 0;
  check(strict->result.has_value() != strict->error.has_value());
  check(lenient && lenient->id == strict->id && lenient->error == strict->error);
  if (strict->result) check(lenient->result && lenient->result->dump() == strict->result->dump());

  auto written = strict->result ? kavelune::rpc::encode_response(strict->id, *strict->result)
                                : kavelune::rpc::encode_response(strict->id, kavelune::fail("{}", *strict->error));
  check(written.has_value());  // the reader took only UTF-8
  auto again = kavelune::rpc::parse_response(*written);
  check(again && again->id == strict->id && again->error == strict->error);
  if (strict->result) check(again->result && again->result->dump() == strict->result->dump());
  return 0;
}
