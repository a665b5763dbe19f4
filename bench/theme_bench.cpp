// Resolving a theme as the service does on every light/dark switch: read the files, inherit,
// normalise, read typed, build the palette and resolve every colour, once for each palette.
//
//   cmake --preset native && cmake --build --preset native --target theme_bench
//   build/native/bench/theme_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//
// `default` stands alone; `ink` inherits from `compact`, which inherits from `default`.
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "kavelune/theme/theme_load.h"

namespace {

// The shipped themes: data/themes in the current folder or the nearest one above it (run it
// from the repository or from the build folder).
const std::vector<std::filesystem::path>& roots() {
  static const std::vector<std::filesystem::path> r = [] {
    for (auto dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / "data/themes/default/theme.toml")) {
        return std::vector<std::filesystem::path>{dir / "data" / "themes"};
      }
      if (dir == dir.parent_path()) break;
    }
    return std::vector<std::filesystem::path>{};
  }();
  return r;
}

void resolve_both_palettes(benchmark::State& state, const char* name) {
  for (auto _ : state) {
    auto light = kavelune::theme::load_resolved_theme(roots(), name, false);
    auto dark = kavelune::theme::load_resolved_theme(roots(), name, true);
    if (!light || !dark) {
      state.SkipWithError("theme did not resolve");
      break;
    }
    benchmark::DoNotOptimize(light);
    benchmark::DoNotOptimize(dark);
  }
}

void BM_ResolveDefaultTheme(benchmark::State& state) { resolve_both_palettes(state, "default"); }
void BM_ResolveThreeLevelChain(benchmark::State& state) { resolve_both_palettes(state, "ink"); }

BENCHMARK(BM_ResolveDefaultTheme)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveThreeLevelChain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
