// The compiled dictionary against the in-memory table on the real Wubi 86 table: building the
// .qdat, opening it, exact lookups and prefix lookups (limit 10) over a set of real codes, and
// the resident memory each form costs (counter "rss_kib": growth of the resident set).
//
//   cmake --preset native -B build/native && cmake --build build/native --target lexicon_bench
//   build/native/bench/lexicon_bench
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/qdat_file.h"
#include "kavelune/lexicon/qdat_writer.h"
#include "kavelune/lexicon/system_dict.h"
#include "resident.h"

namespace {

using namespace kavelune::lexicon;

const std::filesystem::path kWubi = "/usr/share/rime-data/wubi86.dict.yaml";

std::filesystem::path qdat_path() {
  return std::filesystem::temp_directory_path() / ("lexicon_bench_" + std::to_string(getpid()) + ".qdat");
}

double resident_kib() { return static_cast<double>(kavelune::bench::resident_kb()); }

double heap_kib() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// Parsed once, shared by every benchmark; the compiled file is written once as well.
struct Fixture {
  std::shared_ptr<const MemDict> memory;
  std::vector<std::string> codes;     // every 50th code of the table
  std::vector<std::string> prefixes;  // their first one, two and three letters
  bool ok = false;

  Fixture() {
    auto parsed = load_codetable(kWubi, false);
    if (!parsed) return;
    memory = std::make_shared<const MemDict>(std::move(*parsed));
    size_t i = 0;
    for (const auto& [code, entries] : memory->codes()) {
      if (i++ % 50 != 0) continue;
      codes.push_back(code);
      for (size_t n = 1; n <= 3 && n <= code.size(); ++n) prefixes.push_back(code.substr(0, n));
    }
    ok = write().has_value();
  }

  kavelune::Result<void> write() const {
    std::vector<KeyGroup> groups;
    for (const auto& [code, entries] : memory->codes()) groups.push_back({code, entries});
    StringPool pool;
    auto image = build_qdat_image(groups, pool);
    if (!image) return kavelune::fail(image.error());
    const auto max_weight = compute_node_max_weights(*image);
    return write_qdat_file(qdat_path(), {*image, max_weight}, std::nullopt, pool);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

bool ready(benchmark::State& state) {
  if (fixture().ok) return true;
  state.SkipWithError("wubi86.dict.yaml is not installed");
  return false;
}

void BM_ParseWubi(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(load_codetable(kWubi, false));
}

void BM_BuildAndWriteQdat(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(fixture().write());
}

void BM_OpenQdat(benchmark::State& state) {
  if (!ready(state)) return;
  for (auto _ : state) {
    QdatFile::forget(qdat_path());  // map and validate every time, not the shared instance
    benchmark::DoNotOptimize(QdatFile::open(qdat_path()));
  }
}

SystemDict mapped_dict() {
  QdatFile::forget(qdat_path());
  return SystemDict("wubi86", 0, Mapped{QdatFile::open(qdat_path()).value()});
}

void BM_ExactLookup(benchmark::State& state) {
  if (!ready(state)) return;
  const SystemDict dict = state.range(0) ? mapped_dict() : SystemDict("wubi86", 0, InMemory{fixture().memory});
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dict.lookup(fixture().codes[i++ % fixture().codes.size()], 0));
  state.SetLabel(state.range(0) ? "mapped" : "in memory");
}

void BM_PrefixLookup10(benchmark::State& state) {
  if (!ready(state)) return;
  const SystemDict dict = state.range(0) ? mapped_dict() : SystemDict("wubi86", 0, InMemory{fixture().memory});
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dict.lookup_prefix(fixture().prefixes[i++ % fixture().prefixes.size()], 10));
  state.SetLabel(state.range(0) ? "mapped" : "in memory");
}

// The compiled file's own completion search at the engines' gather limit, by prefix length:
// what a prefix costs the first time it is typed, before any answer is kept.
void BM_TopCompletions50(benchmark::State& state) {
  if (!ready(state)) return;
  QdatFile::forget(qdat_path());
  const auto file = QdatFile::open(qdat_path()).value();
  std::vector<std::string> prefixes;
  for (const auto& p : fixture().prefixes) {
    if (p.size() == static_cast<size_t>(state.range(0))) prefixes.push_back(p);
  }
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(file->top_completions(prefixes[i++ % prefixes.size()], 50));
  state.SetLabel(std::to_string(state.range(0)) + " letters");
}

// What holding the dictionary costs: heap in use and resident growth right after opening the
// compiled file (or parsing the table), and after every sample lookup has run once.
void BM_ResidentMemory(benchmark::State& state) {
  if (!ready(state)) return;
  double heap = 0, rss_open = 0, rss_used = 0;
  for (auto _ : state) {
    const double heap_before = heap_kib();
    const double rss_before = resident_kib();
    std::unique_ptr<SystemDict> dict;
    if (state.range(0)) {
      QdatFile::forget(qdat_path());
      dict = std::make_unique<SystemDict>("wubi86", 0, Mapped{QdatFile::open(qdat_path()).value()});
    } else {
      auto parsed = load_codetable(kWubi, false);
      dict = std::make_unique<SystemDict>("wubi86", 0, InMemory{std::make_shared<const MemDict>(std::move(*parsed))});
    }
    heap = heap_kib() - heap_before;
    rss_open = resident_kib() - rss_before;
    for (const auto& code : fixture().codes) benchmark::DoNotOptimize(dict->lookup(code, 0));
    for (const auto& prefix : fixture().prefixes) benchmark::DoNotOptimize(dict->lookup_prefix(prefix, 10));
    rss_used = resident_kib() - rss_before;
  }
  state.counters["heap_kib"] = heap;
  state.counters["rss_kib_open"] = rss_open;
  state.counters["rss_kib_after_lookups"] = rss_used;
  state.SetLabel(state.range(0) ? "mapped" : "in memory");
}

BENCHMARK(BM_ResidentMemory)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWubi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndWriteQdat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenQdat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TopCompletions50)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExactLookup)->Arg(1)->Arg(0);
BENCHMARK(BM_PrefixLookup10)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(qdat_path(), ignored);
  return 0;
}
