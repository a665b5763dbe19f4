// kavelune/lexicon/gram_db.h: the grammar model the pinyin engine scores with, a mapped
// double-array trie (darts-clone unit layout) behind a "Rime::Grammar/" header.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/result.h"

namespace kavelune::lexicon {

inline constexpr std::string_view kGramdbLogTarget = "kavelune_dict::gramdb";
inline constexpr size_t kGramMaxMatches = 8;

struct GramMatch {
  int32_t value = 0;
  uint32_t length = 0;  // key bytes consumed to reach the value
  friend bool operator==(const GramMatch&, const GramMatch&) = default;
};

class GramDb {
 public:
  // Maps and validates the model; the error is the message the caller logs.
  static Result<std::shared_ptr<const GramDb>> open(const std::filesystem::path& path);

  // The node reached by walking the whole key from the root (node 0 for an empty key), whether
  // or not a value ends there.
  std::optional<uint32_t> exact_match(std::string_view key) const;

  // Values stored along `key` walked from `start`, shortest first, at most eight; returns how
  // many were filled.
  size_t common_prefix_search(std::string_view key, uint32_t start, std::array<GramMatch, kGramMaxMatches>& results) const;

  // The same search of one key from each of up to kGramMaxStarts nodes, `filled[i]` matches in
  // `results[i]` for `starts[i]`. The walks go byte by byte side by side, so their reads of the
  // mapped units, mostly cache misses, overlap instead of waiting on one another.
  static constexpr size_t kGramMaxStarts = 4;
  void common_prefix_search_each(std::string_view key, std::span<const uint32_t> starts,
                                 std::span<std::array<GramMatch, kGramMaxMatches>> results,
                                 std::span<size_t> filled) const;

  // Searches of several keys, each walked from its own node: `filled[i]` matches in
  // `results[i]` for `walks[i]`, as common_prefix_search gives them. Any number of walks; they go
  // byte by byte side by side in groups of kGramWalkGroup, so that the misses of many walks
  // overlap (one scorer query has at most three walks of its own, a decoder step dozens).
  struct Walk {
    std::string_view key;
    uint32_t start = 0;
  };
  static constexpr size_t kGramWalkGroup = 32;
  void common_prefix_search_walks(std::span<const Walk> walks,
                                  std::span<std::array<GramMatch, kGramMaxMatches>> results,
                                  std::span<size_t> filled) const;

  uint32_t unit_count() const { return unit_count_; }
  // No value stored in the model is larger (0 for a model without values): the bound a scorer
  // gives its decoder, so that candidates that cannot reach a full beam are never looked up.
  int32_t max_value() const { return max_value_; }

 private:
  GramDb(MappedFile file, uint64_t units_offset, uint32_t unit_count, int32_t max_value)
      : file_(std::move(file)), units_offset_(units_offset), unit_count_(unit_count), max_value_(max_value) {}
  // Callers keep `i` below the unit count, which open checked against the file's length.
  uint32_t unit(uint32_t i) const { return file_.read<uint32_t>(units_offset_ + 4ull * i).value_or(0); }

  MappedFile file_;
  uint64_t units_offset_ = 0;
  uint32_t unit_count_ = 0;
  int32_t max_value_ = 0;
};

}  // namespace kavelune::lexicon
