// The merged pinyin cache of the real pinyin_simp table: a cold build (no cache) with the body
// parsed on all processors and forced onto one thread, a cold build with a body made large
// enough to show the parse itself, and the warm open (fingerprint check and mapping).
//
//   cmake --preset native && cmake --build --preset native --target merged_bench
//   build/native/bench/merged_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/merged_pinyin.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/qdat_file.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune::engine;

const fs::path kPinyinSimp = "/usr/share/rime-data/pinyin_simp.dict.yaml";

// The static lambda runs on the first call only, so the folder is laid out once and shared by
// later callers. They check that kPinyinSimp exists first, because fs::copy_file throws when its
// source is missing.
fs::path bench_dir() {
  static const fs::path dir = [] {
    // The process id keeps concurrent runs apart. Ids get reused, so leftovers are cleared first:
    // fs::copy_file without options fails on an existing target.
    const fs::path d = fs::temp_directory_path() / ("kavelune_merged_bench_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "schemas");
    fs::copy_file(kPinyinSimp, d / "schemas" / "pinyin_simp.dict.yaml");
    // The same table eight times over (each copy with its own texts), about 10 MB.
    std::ifstream in(kPinyinSimp, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 5 is the length of the marker searched for, so body is the offset of the first byte
    // after the "..." line.
    const size_t body = text.find("\n...\n") + 5;
    std::ofstream big(d / "schemas" / "big.dict.yaml", std::ios::binary);
    big << text.substr(0, body);
    for (int copy = 0; copy < 8; ++copy) {
      size_t pos = body;
      while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline ends at text.size(); pos then becomes text.size() + 1 and
        // the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t tab = line.find('\t');
        // The copy number goes at the end of the first column: in copy 3, "X<tab>rest" becomes
        // "X3<tab>rest". Lines without a tab, such as blank ones, are dropped.
        if (tab != std::string::npos) big << line.substr(0, tab) << copy << line.substr(tab) << '\n';
        pos = end + 1;
      }
    }
    // Set before the path is handed out, so callers that load from this folder do so with the
    // cache folder already in place, inside the tree that main removes.
    set_cache_folder(d / "cache");
    return d;
  }();
  return dir;
}

// Must run before each cold build, or the load could find the previous pass's cache. Before the
// first build there is nothing to delete, which fs::remove reports as false without throwing.
void drop_cache(const fs::path& source) {
  const fs::path cache = dict_cache_path(source, "merged.qdat");
  fs::remove(cache);
  fs::remove(kavelune::lexicon::fingerprint_path(cache));
  kavelune::lexicon::QdatFile::forget(cache);
}

void cold(benchmark::State& state, const char* name, bool serial) {
  if (!fs::exists(kPinyinSimp)) {
    state.SkipWithError("rime-data-pinyin-simp is not installed");
    return;
  }
  const fs::path source = bench_dir() / "schemas" / name;
  const MergedPinyinOptions options{serial, 0};
  // The result of one pass is destroyed at the end of the loop body, so its release is timed too,
  // and it is gone before drop_cache runs again.
  for (auto _ : state) {
    state.PauseTiming();
    drop_cache(source);
    state.ResumeTiming();
    auto loaded = load_merged_pinyin_dictionary(source, options);
    if (!loaded) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(loaded);
  }
  // For the parallel case this is the processor count the standard library reports, not a count of
  // threads measured during the build.
  state.counters["threads"] = serial ? 1 : std::thread::hardware_concurrency();
  state.counters["source_kib"] = static_cast<double>(fs::file_size(source)) / 1024.0;
}

void BM_ColdParallel(benchmark::State& state) { cold(state, "pinyin_simp.dict.yaml", false); }
void BM_ColdSerial(benchmark::State& state) { cold(state, "pinyin_simp.dict.yaml", true); }
void BM_ColdParallelLarge(benchmark::State& state) { cold(state, "big.dict.yaml", false); }
void BM_ColdSerialLarge(benchmark::State& state) { cold(state, "big.dict.yaml", true); }
BENCHMARK(BM_ColdParallel)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ColdSerial)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ColdParallelLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColdSerialLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

// The body parse alone, on 1, 2 and all processors' worth of threads.
void BM_ParseBody(benchmark::State& state) {
  if (!fs::exists(kPinyinSimp)) {
    state.SkipWithError("rime-data-pinyin-simp is not installed");
    return;
  }
  std::ifstream in(kPinyinSimp, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A view into text, which therefore has to outlive the timed loop.
  const std::string_view body = std::string_view(text).substr(*kavelune::lexicon::find_body_start(text));
  const auto marker = kavelune::lexicon::find_no_comment_marker(body);
  const auto order = kavelune::lexicon::detect_column_order(text, body, "pinyin_simp", marker);
  if (!order) {
    state.SkipWithError("no column order");
    return;
  }
  // Argument 0 stands for all processors; 1 and 2 are taken as they are.
  const unsigned workers = state.range(0) ? static_cast<unsigned>(state.range(0)) : std::thread::hardware_concurrency();
  for (auto _ : state) benchmark::DoNotOptimize(parse_pinyin_body(body, *order, marker, workers));
  state.counters["threads"] = workers;
}
BENCHMARK(BM_ParseBody)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WarmOpen(benchmark::State& state) {
  if (!fs::exists(kPinyinSimp)) {
    state.SkipWithError("rime-data-pinyin-simp is not installed");
    return;
  }
  const fs::path source = bench_dir() / "schemas" / "pinyin_simp.dict.yaml";
  // Builds the cache if it is not there yet, as when a filter runs this benchmark alone, so that
  // the loop times opens and not a build.
  if (!load_merged_pinyin_dictionary(source)) state.SkipWithError("build failed");
  for (auto _ : state) {
    auto loaded = load_merged_pinyin_dictionary(source);
    if (!loaded) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_WarmOpen)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  // The check keeps bench_dir() from throwing where the table is absent. If no benchmark has
  // called it, the folder is created here and removed at once; a failed removal does not change
  // the exit code.
  if (fs::exists(kPinyinSimp)) fs::remove_all(bench_dir(), ignored);
  return 0;
}
