// libFuzzer target for the bodies of the text-service module's extension messages: moved window
// positions and screenshot outcomes.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target ext_message_fuzz
//   build/fuzz/kavelune/coordinator/ext_message_fuzz -max_total_time=600 /tmp/ext-corpus kavelune/coordinator/fuzz/ext_seeds
//
// Checked beyond "no crash": a screenshot toast always has a text that is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/host/ext_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::coordinator::host;
  const std::span body(data, size);
  (void)parse_position_body(body);
  if (const auto toast = shot_result_toast(body)) {
    if (toast->text.empty() || !kavelune::is_valid_utf8(toast->text)) std::abort();
  }
  return 0;
}
