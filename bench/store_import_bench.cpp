// Word-list import of 100,000 rows: parsing a Rime table (the Debian Wubi 86 table when
// installed, otherwise a synthetic one) and the store's batch import of its rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "kavelune/store/import_formats.h"
#include "kavelune/store/store.h"
#include "scratch_dir.h"

namespace {

using kavelune::store::Store;

// The table reader, the synthetic table and the success checks share this count, so they must
// change together.
constexpr size_t kRows = 100000;

// The first 100,000 rows of the table, with its header.
const std::string& rime_text() {
  // Built once per process; both benchmarks read the same string, so they work on identical input.
  static const std::string text = [] {
    std::ifstream in("/usr/share/rime-data/wubi86.dict.yaml");
    std::string out, line;
    size_t rows = 0;
    bool body = false;
    while (rows < kRows && std::getline(in, line)) {
      out += line;
      out += '\n';
      // Counted before `body` is updated, so the "..." line itself is not taken for a row. Blank
      // and comment lines are copied to the text but not counted.
      if (body && !line.empty() && line[0] != '#') ++rows;
      body = body || line == "...";
    }
    // A table that is too short is discarded whole rather than topped up, so the text never mixes
    // real and synthetic rows.
    if (rows < kRows) {
      fmt::print(stderr, "wubi86.dict.yaml not installed: a synthetic table is used\n");
      out = "---\nname: synthetic\n...\n";
      // Row 1234 becomes text "词1234", code "z001234" and weight 234.
      for (size_t i = 0; i < kRows; ++i) out += fmt::format("词{}\tz{:06}\t{}\n", i, i, i % 1000);
    }
    return out;
  }();
  return text;
}

void BM_ParseRime100k(benchmark::State& state) {
  const std::string& text = rime_text();
  for (auto _ : state) {
    auto parsed = kavelune::store::parse_word_list(text);
    if (!parsed || parsed->rows.size() != kRows) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_ParseRime100k)->Unit(benchmark::kMillisecond);

void BM_ImportRime100k(benchmark::State& state) {
  // Parsed once ahead of the loop, so parsing does not enter the import time.
  const auto parsed = kavelune::store::parse_word_list(rime_text()).value();
  const kavelune::bench::ScratchDir scratch("kavelune_store_import_bench");
  const auto dir = scratch / "store";
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration imports into an empty store; clearing and opening happen while the timer is
    // paused.
    std::filesystem::remove_all(dir);
    auto store = Store::open(dir);
    if (!store) {
      state.SkipWithError(store.error().message.c_str());
      return;
    }
    state.ResumeTiming();
    auto counts = (*store)->import_user_words("wubi86", parsed.rows);
    // The three counts must add up to the whole input, so a row left out of all of them fails the
    // run, while one counted as updated or unchanged does not.
    if (!counts || counts->added + counts->updated + counts->unchanged != kRows) state.SkipWithError("import failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_ImportRime100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
