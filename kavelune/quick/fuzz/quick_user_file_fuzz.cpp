// libFuzzer target for the quick-input user file (system.quick.user.toml).
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target quick_user_file_fuzz
//   build/fuzz/kavelune/quick/quick_user_file_fuzz -max_total_time=600 /tmp/quick-user-corpus kavelune/quick/fuzz/user_seeds
//
// Checked beyond "no crash": at most one adjustment per kind, and every custom format it takes
// passes the template check of its kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "kavelune/quick/template.h"
#include "kavelune/quick/user_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::quick;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = parse_quick_user_file(text);
  if (!file) return 0;
  std::set<QuickKind> kinds;
  for (const auto& adjust : file->adjust) {
    if (!kinds.insert(adjust.kind).second) std::abort();
  }
  for (const auto& format : file->custom) {
    if (!validate_template(format.kind, format.template_text)) std::abort();
  }
  return 0;
}
