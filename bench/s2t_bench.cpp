// Simplified-to-traditional conversion speed over the shipped tables (STPhrases + STCharacters).
//
//   KV_S2T_DATA=build/native/data KV_S2T_TEXT=text.txt build/native/bench/s2t_bench
//   build/native/bench/s2t_bench --convert <data folder> <in.txt> <out.txt>   (for comparisons)
//
// bench/s2t_compare.sh runs it beside `opencc -c s2t` on the same text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/lexicon/octrie.h"

namespace {

using namespace kavelune;

// Loads the tables and the whole text once, before the timed loop, so that only convert() is
// measured; main either runs this benchmark or, with --convert, puts one file through the same
// kind of converter and writes the result.
void BM_S2tConvert(benchmark::State& state) {
  const char* data = std::getenv("KV_S2T_DATA");
  const char* text_path = std::getenv("KV_S2T_TEXT");
  if (!data || !text_path) return state.SkipWithError("set KV_S2T_DATA and KV_S2T_TEXT");
  const auto converter = lexicon::build_s2t_converter(path_from_utf8(data), "s2t");
  const auto text = read_file(path_from_utf8(text_path));
  if (!converter || !text) return state.SkipWithError("no tables or no text");
  for (auto _ : state) benchmark::DoNotOptimize(converter->convert(*text));
  // Input bytes, not converted ones: 10 iterations over a 3,000-byte text count as 30,000.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}
BENCHMARK(BM_S2tConvert)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Tested before the benchmark library reads the arguments; --convert with fewer or more than
  // three paths falls through to the benchmark run.
  if (argc == 5 && std::string_view(argv[1]) == "--convert") {
    const auto converter = lexicon::build_s2t_converter(path_from_utf8(argv[2]), "s2t");
    const auto text = read_file(path_from_utf8(argv[3]));
    // The comma drops fprintf's own result, so the exit status is 1.
    if (!converter || !text) return std::fprintf(stderr, "no tables or no text\n"), 1;
    return replace_file(path_from_utf8(argv[4]), converter->convert(*text)) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
