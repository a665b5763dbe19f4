// The store on the key road: word lookups among 100,000 stored words, frequency reads and
// writes, and a batch import of the Wubi 86 table. Each benchmark also reports the p50 and p99
// of one operation in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavelune/store/store.h"
#include "scratch_dir.h"

namespace {

using kavelune::store::FreqKey;
using kavelune::store::Store;
using kavelune::store::WordRow;
using Clock = std::chrono::steady_clock;

// Size of the shared fixture and of the import batch. BM_RecordFreq and BM_GetFreqs index the
// first 5,000 rows without a bounds check, so it must not fall below 5,000.
constexpr size_t kWords = 100000;

// Inside the run's own folder, which is made on the first call and so outlives the stores kept in
// statics after it.
std::filesystem::path fresh_dir(std::string_view name) {
  static const kavelune::bench::ScratchDir run("kavelune_store_bench");
  auto dir = run / name;
  // Deleting what an earlier call left under the same name gives each iteration of BM_ImportWubi
  // an empty store. The path returned does not exist yet, and Store::open receives it that way.
  std::filesystem::remove_all(dir);
  return dir;
}

// A failure ends the process, so callers use the returned pointer without a check.
std::shared_ptr<Store> open(const std::filesystem::path& dir) {
  auto store = Store::open(dir);
  if (!store) {
    fmt::print(stderr, "cannot open the store: {}\n", store.error().message);
    std::exit(1);
  }
  return *store;
}

// The Wubi 86 table's entries as word rows; synthetic codes when the table is not installed.
std::vector<WordRow> wubi_rows(size_t want) {
  std::vector<WordRow> rows;
  std::ifstream in("/usr/share/rime-data/wubi86.dict.yaml");
  std::string line;
  bool body = false;
  while (rows.size() < want && std::getline(in, line)) {
    if (!body) {
      // The "..." line only switches the state and is itself skipped; header lines before it never
      // become rows.
      body = line == "...";
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.empty() || line[0] == '#') continue;
    const size_t tab2 = line.find('\t', tab + 1);
    // The columns swap places: the table has text first and code second, while the row takes the
    // code first. A third column is cut off, so "词<tab>abc<tab>9" gives code "abc" and text "词".
    rows.push_back(WordRow{line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab - 1),
                           line.substr(0, tab), 1200, 0});
  }
  // Tops the list up to exactly `want` rows, whether the file is missing or merely short.
  // Numbering goes on from the rows already read: with 100,000 wanted, row 42 would be "z000042",
  // and all synthetic codes begin with "z0", so two-letter prefix queries on them match widely.
  for (size_t i = rows.size(); i < want; ++i) rows.push_back(WordRow{fmt::format("z{:06}", i), fmt::format("词{}", i), 1, 0});
  return rows;
}

struct Fixture {
  std::shared_ptr<Store> store;
  std::vector<WordRow> rows;
};

// Built on the first call and then shared, so import time stays outside the timed loops.
// Frequencies written by BM_RecordFreq remain in this store for benchmarks that run later in the
// process.
Fixture& words() {
  static Fixture fixture = [] {
    Fixture f;
    f.rows = wubi_rows(kWords);
    f.store = open(fresh_dir("words"));
    if (!f.store->import_user_words("wubi86", f.rows)) std::exit(1);
    return f;
  }();
  return fixture;
}

class Percentiles {
 public:
  void add(Clock::duration d) { samples_.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void report(benchmark::State& state) {
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    state.counters["p50_us"] = samples_[samples_.size() / 2];
    // Integer arithmetic picks an existing sample without interpolation: 200 samples give index
    // 198, and 3 samples give index 2, the slowest.
    state.counters["p99_us"] = samples_[std::min(samples_.size() - 1, samples_.size() * 99 / 100)];
  }

 private:
  std::vector<double> samples_;
};

// The percentiles cover `op` alone, including its random choice of a row. The benchmark's own mean
// also contains the clock reads and the storing of the sample.
template <typename Op>
void timed(benchmark::State& state, Op&& op) {
  Percentiles p;
  for (auto _ : state) {
    const auto start = Clock::now();
    op();
    p.add(Clock::now() - start);
  }
  p.report(state);
}

void BM_LookupExact(benchmark::State& state) {
  Fixture& f = words();
  // A fixed seed repeats the same sequence of rows in every run, which keeps runs comparable.
  std::mt19937 random(1);
  timed(state, [&] {
    const WordRow& row = f.rows[random() % f.rows.size()];
    benchmark::DoNotOptimize(f.store->lookup_user_words("wubi86", row.code));
  });
}
BENCHMARK(BM_LookupExact);

void BM_ScanPrefix(benchmark::State& state) {
  Fixture& f = words();
  std::mt19937 random(2);
  timed(state, [&] {
    const WordRow& row = f.rows[random() % f.rows.size()];
    benchmark::DoNotOptimize(f.store->scan_user_words("wubi86", row.code.substr(0, 2), 50));
  });
}
BENCHMARK(BM_ScanPrefix);

void BM_LookupByAbbrev(benchmark::State& state) {
  Fixture& f = words();
  std::mt19937 random(3);
  timed(state, [&] {
    const WordRow& row = f.rows[random() % f.rows.size()];
    benchmark::DoNotOptimize(f.store->lookup_by_abbrev("user_abbrev", "user_words", "wubi86", row.code.substr(0, 2), 50));
  });
}
BENCHMARK(BM_LookupByAbbrev);

void BM_RecordFreq(benchmark::State& state) {
  Fixture& f = words();
  std::mt19937 random(4);
  timed(state, [&] {
    // Staying within 5,000 rows makes keys recur, so the run mixes first records with repeated
    // ones.
    const WordRow& row = f.rows[random() % 5000];
    benchmark::DoNotOptimize(f.store->record_freq("wubi86", row.code, row.text));
  });
}
BENCHMARK(BM_RecordFreq);

void BM_GetFreqs(benchmark::State& state) {
  Fixture& f = words();
  std::vector<FreqKey> keys;
  // Keys are built before timing starts. The argument must not exceed the number of fixture rows.
  for (int64_t i = 0; i < state.range(0); ++i) keys.push_back(FreqKey{"wubi86", f.rows[i].code, f.rows[i].text});
  timed(state, [&] { benchmark::DoNotOptimize(f.store->get_freqs(keys)); });
}
BENCHMARK(BM_GetFreqs)->Arg(50)->Arg(5000);

void BM_ImportWubi(benchmark::State& state) {
  const std::vector<WordRow> rows = wubi_rows(kWords);
  Percentiles p;
  for (auto _ : state) {
    state.PauseTiming();
    // The previous iteration's store pointer has already been released here, before its folder is
    // deleted.
    auto store = open(fresh_dir("import"));
    state.ResumeTiming();
    const auto start = Clock::now();
    auto counts = store->import_user_words("wubi86", rows);
    p.add(Clock::now() - start);
    if (!counts) state.SkipWithError(counts.error().message.c_str());
  }
  p.report(state);
  state.counters["rows"] = static_cast<double>(rows.size());
}
// Three fixed iterations give three samples, so p50 is the middle import and p99 the slowest.
BENCHMARK(BM_ImportWubi)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
