// Word lattice and Viterbi decoding per input, over the real pinyin dictionary in its compiled
// form: inputs of 2 to 10 syllables made of the dictionary's own multi-character words, with the
// fuzzy switches all off and all on, and without and with a grammar model. The model is a fixture
// made from the dictionary's heaviest words (no model in the expected format is installed), so its
// figures show the scorer's cost, not its quality. Prints p50 and p99 per case.
//
//   decoder_bench [inputs-per-length [longest-input-in-syllables]]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/engine/pinyin/fuzzy.h"
#include "kavelune/engine/pinyin/grammar_scorer.h"
#include "kavelune/engine/pinyin/lattice.h"
#include "kavelune/engine/pinyin/segment_graph.h"
#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/engine/pinyin/viterbi.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/dict_cache.h"
#include "scratch_dir.h"
#include "tools/gram_writer/gram_writer.h"

namespace {

namespace fs = std::filesystem;
namespace py = kavelune::engine::pinyin;
using Clock = std::chrono::steady_clock;

const fs::path kSource = "/usr/share/rime-data/pinyin_simp.dict.yaml";

// One dictionary word as the inputs and the fixture model need it: make_inputs joins the codes and
// counts syllables, fixture_model ranks by weight and keys on the text.
struct Word {
  std::string code;
  std::string text;
  int syllables;
  int32_t weight;
};

// Flattens the code-to-entries table into one row per word, in the table's own order; words
// sharing a code each get a row that repeats it.
std::vector<Word> multi_char_words(const kavelune::lexicon::ParsedCodeTable& table) {
  std::vector<Word> words;
  for (const auto& [code, entries] : table.codes) {
    for (const auto& e : entries) {
      // The mask carries one set bit per syllable, so counting bits gives the length: 0b101 is a
      // word of two syllables.
      const int n = std::popcount(e.syllable_mask);
      if (n >= 2 && e.weight > 0) words.push_back({code, e.text, n, e.weight});
    }
  }
  return words;
}

// Inputs of exactly `syllables` syllables, words drawn at random among the heavier half.
std::vector<std::string> make_inputs(const std::vector<Word>& words, int syllables, size_t count, std::mt19937& rng) {
  std::vector<std::string> out;
  std::uniform_int_distribution<size_t> pick(0, words.size() / 2);
  while (out.size() < count) {
    std::string input;
    int left = syllables;
    // A draw that is too long uses up a try and changes nothing else. Since each word has at least
    // two syllables, one syllable left over can't be filled: for 5, drawing 2 and 2 leaves 1, the
    // tries run out and the input is dropped. `syllables` therefore has to be 2 or more.
    for (int tries = 0; left > 0 && tries < 1000; ++tries) {
      const Word& w = words[pick(rng)];
      if (w.syllables > left) continue;
      input += w.code;
      left -= w.syllables;
    }
    if (left == 0) out.push_back(std::move(input));
  }
  return out;
}

// Takes the words by value because it sorts and cuts them, while the caller goes on drawing inputs
// from its own order. A null result means the model could not be built, written or opened, and
// main then leaves out the grammar rows.
std::shared_ptr<const kavelune::lexicon::GramDb> fixture_model(std::vector<Word> words, const fs::path& dir) {
  std::ranges::sort(words, [](const Word& a, const Word& b) { return a.weight > b.weight; });
  words.resize(std::min<size_t>(words.size(), 50000));
  std::vector<std::pair<std::string, int32_t>> grams;
  for (const auto& w : words) {
    std::string key;
    py::encode_gram_key(w.text, 8, key);
    // Folds the weight into 20000 to 39999, so a weight of 45000 becomes 25000. The values vary
    // from word to word but do not follow the weight order.
    grams.emplace_back(std::move(key), 20000 + static_cast<int32_t>(w.weight % 20000));
  }
  auto image = kavelune::tools::build_gram_image(std::move(grams));
  if (!image) return nullptr;
  const fs::path path = dir / "fixture.gram";
  if (!kavelune::replace_file(path, *image)) return nullptr;
  auto db = kavelune::lexicon::GramDb::open(path);
  return db ? *db : nullptr;
}

struct Figures {
  double p50 = 0;
  double p99 = 0;
  size_t nodes = 0;  // mean lattice size
};

// Times segmentation, lattice and decoding together for each input and keeps the second round's
// figures. `inputs` must not be empty, as the median and the mean both rely on its size.
Figures run(const std::vector<std::string>& inputs, const py::PinyinDict& dict, const py::FuzzySwitches& fuzzy,
            const py::ScorerSlot& slot, const py::SyllableTrie& trie) {
  std::vector<double> us;
  size_t nodes = 0;
  for (int round = 0; round < 2; ++round) {  // the first round warms the mapped pages and caches
    us.clear();
    nodes = 0;
    for (const auto& input : inputs) {
      const auto t0 = Clock::now();
      const auto graph = py::graph_from_input(input, trie);
      const auto lattice = py::build_lattice(py::kLatticeWidth, input, graph, dict, fuzzy, true);
      const auto result = py::viterbi_decode(slot, lattice, static_cast<uint32_t>(input.size()));
      // The clock stops before the warning is printed and before the graph, lattice and result are
      // freed, so neither counts.
      const auto t1 = Clock::now();
      if (result.words.empty()) std::fprintf(stderr, "no sentence for %s\n", input.c_str());
      nodes += lattice.size();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  std::ranges::sort(us);
  // With 300 sorted times these are the entries at index 150 and 297; the mean node count is
  // rounded down.
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)], nodes / inputs.size()};
}

}  // namespace

int main(int argc, char** argv) {
  const size_t per_length = argc > 1 ? std::stoul(argv[1]) : 300;
  const int longest = argc > 2 ? std::stoi(argv[2]) : 10;
  kavelune::log::install({.filter = kavelune::log::parse_filter("error").value()}, kavelune::log::make_stderr_writer());
  if (!fs::exists(kSource)) {
    std::printf("decoder_bench: %s is absent (package rime-data-pinyin-simp); nothing measured\n", kSource.c_str());
    return 0;
  }
  // Declared ahead of the dictionary and the model, whose files lie in this folder, so it is
  // destroyed after them.
  const kavelune::bench::ScratchDir scratch("kavelune_decoder_bench");
  const fs::path& dir = scratch.path();

  auto table = kavelune::lexicon::load_codetable(kSource, true);
  auto loaded = kavelune::lexicon::load_cached_dictionary(kSource, dir / "pinyin_simp.qdat", true);
  // The parsed table supplies the words and the compiled file is what gets measured. A dictionary
  // that loaded in another form is refused, because its timings would describe a different lookup.
  if (!table || !loaded || !std::holds_alternative<kavelune::lexicon::Mapped>(*loaded)) {
    std::printf("decoder_bench: the dictionary did not load as a compiled file\n");
    return 1;
  }
  const py::PinyinDict dict(std::get<kavelune::lexicon::Mapped>(*loaded).file);
  const auto words = multi_char_words(*table);
  const py::SyllableTrie trie = py::build_syllable_trie();

  py::FuzzySwitches all_fuzzy;
  all_fuzzy.zh_z = all_fuzzy.ch_c = all_fuzzy.sh_s = all_fuzzy.n_l = all_fuzzy.f_h = all_fuzzy.r_l = true;
  all_fuzzy.an_ang = all_fuzzy.en_eng = all_fuzzy.in_ing = all_fuzzy.ian_iang = all_fuzzy.uan_uang = true;
  py::ScorerSlot plain;
  py::ScorerSlot grammar;
  if (auto model = fixture_model(words, dir)) grammar.scorer = std::make_shared<py::OctagramScorer>(model, 1.0);

  // The fixed seed repeats the same inputs from run to run with the same dictionary and arguments.
  std::mt19937 rng(20261217);
  std::printf("%-9s %-6s %-7s %10s %10s %8s\n", "syllables", "fuzzy", "grammar", "p50 us", "p99 us", "nodes");
  for (int n = 2; n <= longest; ++n) {
    // Made once per length, so the fuzzy and grammar cases below are compared on identical inputs.
    const auto inputs = make_inputs(words, n, per_length, rng);
    for (const bool fuzzy : {false, true}) {
      for (const py::ScorerSlot* slot : {&plain, &grammar}) {
        if (slot == &grammar && !grammar.scorer) continue;
        const Figures f = run(inputs, dict, fuzzy ? all_fuzzy : py::FuzzySwitches{}, *slot, trie);
        std::printf("%-9d %-6s %-7s %10.1f %10.1f %8zu\n", n, fuzzy ? "on" : "off", slot == &grammar ? "fixture" : "none",
                    f.p50, f.p99, f.nodes);
      }
    }
  }
  return 0;
}
