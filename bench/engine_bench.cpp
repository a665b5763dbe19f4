// Per-key conversion through EngineManager::convert over the shipped wubi86 scheme and the real
// Wubi 86 table, the engine build with and without its compiled cache, and the first code hint
// of a warm start. Resident memory
// after the build is reported as the counter "rss_kb".
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kavelune/engine/engine_manager.h"
#include "resident.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using kavelune::engine::EngineManager;
using kavelune::engine::EngineSettings;

const fs::path kTable = "/usr/share/rime-data/wubi86.dict.yaml";

// Made on the first call, removed at exit after the managers kept in statics, which are made later.
const fs::path& data_dir() {
  static const kavelune::bench::ScratchDir dir("kavelune_engine_bench");
  static const bool filled = [] {
    fs::create_directories(dir / "schemas");
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "data/schemas/wubi86.schema.toml", dir / "schemas/wubi86.schema.toml");
    fs::copy_file(kTable, dir / "schemas/wubi86.dict.yaml");
    return true;
  }();
  (void)filled;
  return dir.path();
}

EngineSettings settings() {
  EngineSettings s;
  s.active = "wubi86";
  s.cache_dir = data_dir() / "cache";
  return s;
}

// Codes of 1 to 4 letters sampled from the table's body (code is the second column).
std::vector<std::string> sample_codes() {
  std::ifstream in(kTable);
  std::vector<std::string> codes[4];
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (!body) {
      body = line == "...";
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line[0] == '#') continue;
    const size_t end = line.find('\t', tab + 1);
    const std::string code = line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
    if (code.empty() || code.size() > 4) continue;
    codes[code.size() - 1].push_back(code);
  }
  std::mt19937 rng(42);
  std::vector<std::string> out;
  for (auto& group : codes) {
    std::shuffle(group.begin(), group.end(), rng);
    for (size_t i = 0; i < group.size() && i < 250; ++i) out.push_back(group[i]);
  }
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

void BM_BuildCold(benchmark::State& state) {
  for (auto _ : state) {
    fs::remove_all(data_dir() / "cache");
    EngineManager m(settings(), data_dir(), nullptr);
    benchmark::DoNotOptimize(m.has_engine("wubi86"));
  }
}
BENCHMARK(BM_BuildCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildWarm(benchmark::State& state) {
  { EngineManager prime(settings(), data_dir(), nullptr); }
  for (auto _ : state) {
    EngineManager m(settings(), data_dir(), nullptr);
    benchmark::DoNotOptimize(m.has_engine("wubi86"));
  }
}
BENCHMARK(BM_BuildWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first code hint of a start over a warm cache, whose hint index file an earlier start wrote:
// the engine is built, as it is before the first key, and only the first hint is timed.
void BM_FirstCodeHintWarm(benchmark::State& state) {
  {
    EngineManager prime(settings(), data_dir(), nullptr);
    benchmark::DoNotOptimize(prime.code_hint("wubi86", "工"));
  }
  for (auto _ : state) {
    state.PauseTiming();
    {
      EngineManager m(settings(), data_dir(), nullptr);
      benchmark::DoNotOptimize(m.has_engine("wubi86"));
      state.ResumeTiming();
      benchmark::DoNotOptimize(m.code_hint("wubi86", "工"));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstCodeHintWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

// Each iteration types one code key by key: every prefix is one convert call, as a keystroke is.
void BM_ConvertPerKey(benchmark::State& state) {
  static EngineManager manager(settings(), data_dir(), nullptr);
  static const std::vector<std::string> codes = sample_codes();
  std::vector<double> per_key;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& code = codes[i++ % codes.size()];
    for (size_t n = 1; n <= code.size(); ++n) {
      const auto t0 = std::chrono::steady_clock::now();
      auto out = manager.convert(std::string_view(code).substr(0, n), 50);
      const auto t1 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(out);
      per_key.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  std::sort(per_key.begin(), per_key.end());
  if (!per_key.empty()) {
    state.counters["p50_us"] = per_key[per_key.size() / 2];
    state.counters["p90_us"] = per_key[per_key.size() * 9 / 10];
    state.counters["p99_us"] = per_key[per_key.size() * 99 / 100];
  }
  state.counters["rss_kb"] = static_cast<double>(kavelune::bench::resident_kb());
}
BENCHMARK(BM_ConvertPerKey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
