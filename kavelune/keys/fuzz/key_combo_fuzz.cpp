// libFuzzer target for key-combination texts ("ctrl+shift+vk:41").
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target key_combo_fuzz
//   build/fuzz/kavelune/keys/key_combo_fuzz -max_total_time=600 /tmp/key-combo-corpus kavelune/keys/fuzz/seeds
//
// Checked beyond "no crash": a combination names a key (only the "vk:" form may give 0, as
// written), and one modifier per "+" part before it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/keys/key_combo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto combo = kavelune::keys::parse_key_combo(text);
  if (!combo) return 0;
  if (combo->key == 0 && text.find("k:") == std::string_view::npos && text.find("K:") == std::string_view::npos) {
    std::abort();
  }
  // A "+" key itself may be written last ("ctrl++"), so the parts are at least the modifiers.
  if (combo->modifiers.size() > static_cast<size_t>(std::count(text.begin(), text.end(), '+'))) std::abort();
  return 0;
}
