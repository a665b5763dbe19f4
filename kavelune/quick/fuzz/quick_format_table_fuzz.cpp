// libFuzzer target for the quick format table (system.quick.toml).
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target quick_format_table_fuzz
//   build/fuzz/kavelune/quick/quick_format_table_fuzz -max_total_time=600 /tmp/quick-format-corpus kavelune/quick/fuzz/format_seeds
//
// Checked beyond "no crash": a table built from the entries is sorted and holds only formats
// whose templates pass their kind's check.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/quick/format_table.h"
#include "kavelune/quick/template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::quick;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = parse_quick_format_table(text);
  if (!entries) return 0;
  const auto table = quick_formats_from_entries(*entries, "fuzz.toml");
  if (!table) return 0;
  if (table->empty()) std::abort();
  const bool sorted = std::is_sorted(table->begin(), table->end(), [](const QuickFormat& a, const QuickFormat& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.order < b.order;
  });
  if (!sorted) std::abort();
  for (const auto& format : *table) {
    if (!validate_template(format.kind, format.template_text)) std::abort();
  }
  return 0;
}
