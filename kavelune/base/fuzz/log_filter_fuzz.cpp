// libFuzzer target for the log filter directive (`debug.log_filter`, "info,kavelune::bridge=debug").
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target log_filter_fuzz
//   build/fuzz/kavelune/base/log_filter_fuzz -max_total_time=600 /tmp/log-filter-corpus kavelune/base/fuzz/log_filter_seeds
//
// Checked beyond "no crash": a filter that reads gives every target item's own level to its
// target (or to a longer item that covers it) and never a level outside the five and off.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/base/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::log;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_level(text);
  const auto filter = parse_filter(text);
  if (!filter) return 0;
  for (const auto& [target, level] : filter->targets) {
    const Level got = filter->level_for(target);
    if (got > Level::off) std::abort();
    // The last item for one target wins; only a duplicate may differ from this item's level.
    size_t same = 0;
    for (const auto& other : filter->targets) same += other.first == target;
    if (same == 1 && got != level) std::abort();
    (void)filter->level_for(std::string(target) + "::child");
  }
  (void)filter->level_for("");
  return 0;
}
