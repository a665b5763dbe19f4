// kavelune/engine/pinyin/pinyin_testing.h: small pinyin dictionaries for the tests, in memory and
// compiled, and a grammar scorer of made-up scores; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/grammar_scorer.h"
#include "kavelune/engine/pinyin/pinyin_dict.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/qdat_writer.h"

namespace kavelune::engine::pinyin::testing {

// One entry: compact code, text, syllable mask, weight; entries keep their order of listing.
struct Row {
  std::string code;
  std::string text;
  uint64_t mask;
  int32_t weight;
};

inline lexicon::ParsedCodeTable table_of(const std::vector<Row>& rows) {
  lexicon::ParsedCodeTable table;
  uint32_t order = 0;
  for (const auto& r : rows) {
    table.codes[r.code].push_back({r.text, r.mask, r.weight, order++});
    ++table.entry_count;
  }
  return table;
}

inline PinyinDict mem_dict(const std::vector<Row>& rows) {
  return PinyinDict(std::make_shared<const MemDict>(table_of(rows)));
}

// A compiled file with an abbreviation index: each word filed under its syllables' initials.
inline PinyinDict compiled_dict(const std::vector<Row>& rows, const std::filesystem::path& path) {
  const auto table = table_of(rows);
  std::map<std::string, std::vector<lexicon::CodeTableEntry>> abbrevs;
  for (const auto& [code, entries] : table.codes) {
    for (const auto& e : entries) {
      if (std::popcount(e.syllable_mask) < 2) continue;
      std::string key;
      for (size_t i = 0; i < code.size(); ++i) {
        if (e.syllable_mask & (uint64_t{1} << i)) key.push_back(code[i]);
      }
      auto& list = abbrevs[key];
      if (std::none_of(list.begin(), list.end(), [&](const auto& x) { return x.text == code; })) {
        list.push_back({code, 0, e.weight, static_cast<uint32_t>(list.size())});
      }
    }
  }
  std::vector<lexicon::KeyGroup> main;
  for (const auto& [code, entries] : table.codes) main.push_back({code, entries});
  std::vector<lexicon::KeyGroup> abbrev;
  for (const auto& [key, entries] : abbrevs) abbrev.push_back({key, entries});
  lexicon::StringPool pool;
  auto main_image = lexicon::build_qdat_image(main, pool);
  auto abbrev_image = lexicon::build_qdat_image(abbrev, pool);
  EXPECT_TRUE(main_image && abbrev_image);
  const auto main_max = lexicon::compute_node_max_weights(*main_image);
  const auto abbrev_max = lexicon::compute_node_max_weights(*abbrev_image);
  EXPECT_TRUE(
      lexicon::write_qdat_file(path, {*main_image, main_max}, lexicon::QdatTrieInput{*abbrev_image, abbrev_max}, pool));
  auto file = lexicon::QdatFile::open(path);
  EXPECT_TRUE(file) << file.error().message;
  return PinyinDict(*file);
}

// Scores from the texts alone, different for nearly every pair, and counts its calls.
struct HashScorer : GrammarScorer {
  mutable size_t calls = 0;
  double score(std::string_view context, std::string_view word, bool is_end) const override {
    ++calls;
    return hashed(context, word, is_end);
  }
  // As the grammar model's scorer does, the scores as not the end come on the way.
  void score_grid_end(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                      std::span<double> out, std::span<double> plain) const override {
    score_grid(contexts, words, true, out);
    for (size_t c = 0; c < contexts.size(); ++c) {
      for (size_t w = 0; w < words.size(); ++w) plain[c * words.size() + w] = hashed(contexts[c], words[w], false);
    }
  }
  static double hashed(std::string_view context, std::string_view word, bool is_end) {
    const uint64_t h = std::hash<std::string>{}(std::string(context) + "|" + std::string(word) + (is_end ? "$" : ""));
    return -static_cast<double>(h % 1000) / 100.0;
  }
};

}  // namespace kavelune::engine::pinyin::testing
