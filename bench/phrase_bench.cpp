// A key's phrase look-ups against the size of the phrase file: the index of N phrases (100, 10k,
// 100k), most of them fillers whose codes the typed codes do not begin, and eight probe phrases
// under "ab" (plain texts, dates, expressions, a command and an array), looked up through the
// core's phrase seam with the command bar's evaluator, as a key does.
//  - Completions/N: "ab" (eight completions) and "abd" (one);
//  - NoCompletion/N: a code that begins no phrase code, the common key;
//  - Build/N: the index built and its programs prepared, as a load or an edit of the file does.
// A key's cost should not grow with N.
//
//   build/native/bench/phrase_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/program_ops.h"
#include "kavelune/coordinator/resources/phrases.h"
#include "kavelune/quick/phrase_candidates.h"

namespace {

using namespace kavelune;

std::vector<store::PhraseEntry> phrase_file(int64_t size) {
  std::vector<store::PhraseEntry> entries = {
      {"abc", "地址", 5, 0, true, false, false},       {"abc", "$MM月$HH时", 5, 1, true, true, false},
      {"abd", "$HH:$mm", 5, 0, true, true, false},     {"abde", "{\"值\"}", 3, 0, true, false, false},
      {"abf", "{\"甲\"}{\"乙\"}", 3, 0, true, false, false}, {"abg", "电话", 7, 0, true, false, false},
      {"abh", "邮箱", 1, 0, true, false, false},       {"abi", "公司", 1, 0, true, false, false}};
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  static const char* const kTexts[] = {"你好", "谢谢", "${HH}点", "{\"x\"}", "再见", "早上好"};
  for (int64_t i = static_cast<int64_t>(entries.size()); i < size; ++i) {
    std::string code;
    code += static_cast<char>('b' + next() % 25);  // never "a": no filler under a probe code
    for (int k = 0; k < 4; ++k) code += static_cast<char>('a' + next() % 26);
    entries.push_back({code, kTexts[next() % 6], static_cast<int32_t>(next() % 10), 0, true, false, false});
  }
  return entries;
}

std::shared_ptr<coordinator::PhraseSeam> seam_over(int64_t size) {
  auto res = std::make_shared<coordinator::CoreResources>();
  res->phrase_index = quick::build_phrase_index(phrase_file(size));
  return coordinator::resources::make_phrase_seam(res, &coordinator::display_program_ops());
}

void BM_Completions(benchmark::State& state) {
  const auto seam = seam_over(state.range(0));
  size_t found = 0;
  for (auto _ : state) {
    found = seam->phrase_completions("ab").size() + seam->phrase_completions("abd").size();
    benchmark::DoNotOptimize(found);
  }
  if (found != 9) state.SkipWithError(("the probes gave " + std::to_string(found) + " completions, not 9").c_str());
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_Completions)->Arg(100)->Arg(10'000)->Arg(100'000);

void BM_NoCompletion(benchmark::State& state) {
  const auto seam = seam_over(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(seam->phrase_completions("azq"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoCompletion)->Arg(100)->Arg(10'000)->Arg(100'000);

void BM_Build(benchmark::State& state) {
  const auto entries = phrase_file(state.range(0));
  for (auto _ : state) {
    auto res = std::make_shared<coordinator::CoreResources>();
    res->phrase_index = quick::build_phrase_index(entries);
    // The seam parses the programs once; its first look-up pays what is left.
    auto seam = coordinator::resources::make_phrase_seam(res, &coordinator::display_program_ops());
    benchmark::DoNotOptimize(seam->phrase_completions("ab"));
  }
}
BENCHMARK(BM_Build)->Arg(100)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
