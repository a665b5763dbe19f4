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
#include <vector>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/result.h"

namespace kavelune::lexicon {

inline constexpr std::string_view kGramdbLogTarget = "kavelune_dict::gramdb";
inline constexpr size_t kGramMaxMatches = 8;

// The companion file "<model>.bounds" beside a model: per character, the largest value of a key
// in which it follows at least one other character (`inner`), and the largest value of a key that
// starts with it and ends with the end marker "$" (`end`). A scorer that looks up a word after a
// context reads only keys of the first kind that go on with the word's first character, and the
// end key of the word itself, so these bound every value it can take for the word. `any` bounds
// the keys that are not whole characters, for every word. Little-endian:
//   0  "KvGramBounds/1" padded with NUL to 16 bytes
//   16 uint32 the model's unit count, 20 uint32 record count, 24 uint64 gram_units_hash of its units
//   32 int32 any, 36 uint32 0
//   40 records of 16 bytes, ascending by character: uint64 character (its key bytes, the first
//      lowest), int32 inner, int32 end
inline constexpr std::string_view kGramBoundsMagic = "KvGramBounds/1";
inline constexpr uint64_t kGramBoundsHeader = 40;
inline constexpr uint64_t kGramBoundsRecord = 16;

// A model's units as a number, so that bounds written for one model are never read for another.
inline uint64_t gram_units_hash(std::span<const uint32_t> units, uint64_t h = 0xCBF29CE484222325ull) {
  for (const uint32_t u : units) h = (h ^ u) * 0x100000001B3ull;
  return h;
}
// A character's key bytes (at most eight) as the bounds file keys them.
inline uint64_t pack_gram_char(std::string_view bytes) {
  uint64_t out = 0;
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) out |= uint64_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
  return out;
}

struct GramCharBound {
  int32_t inner = 0;
  int32_t end = 0;
  friend bool operator==(const GramCharBound&, const GramCharBound&) = default;
};

struct GramMatch {
  int32_t value = 0;
  uint32_t length = 0;  // key bytes consumed to reach the value
  friend bool operator==(const GramMatch&, const GramMatch&) = default;
};

class GramDb {
 public:
  // Maps and validates the model; the error is the message the caller logs. The bounds file
  // beside it is read when it is there and was written for this model; otherwise (logged when
  // it is there) the model has none.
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

  bool has_char_bounds() const { return has_bounds_; }
  // Where has_char_bounds(): no value of a key read for a word that starts with the character
  // `packed` (pack_gram_char) is larger, 0 standing for "no such key". Otherwise max_value().
  GramCharBound char_bound(uint64_t packed) const;
  // No less than char_bound(packed), at most 15 more: for the two-byte keys of U+4000..U+9FFF,
  // where nearly every scored word starts, from a table of 96 kB built at open with each value
  // rounded up to a multiple of 16, one read where the decoder asks for every word it may leave
  // out (the hash table's slots, four times the bytes, missed the cache on most); elsewhere
  // char_bound itself.
  GramCharBound char_bound_above(uint64_t packed) const {
    const uint64_t first = packed & 0xFF;
    if (dense_bounds_.empty() || first < kDenseFirst || first >= kDenseFirst + kDenseFirsts || packed >> 16 != 0) {
      return char_bound(packed);
    }
    const uint32_t cell = dense_bounds_[((first - kDenseFirst) << 8) | (packed >> 8)];
    return {static_cast<int32_t>((cell & 0xFFFF) << 4), static_cast<int32_t>((cell >> 16) << 4)};
  }

 private:
  struct CharBound {
    uint64_t packed = 0;
    GramCharBound bound;
  };
  GramDb(MappedFile file, uint64_t units_offset, uint32_t unit_count, int32_t max_value)
      : file_(std::move(file)), units_offset_(units_offset), unit_count_(unit_count), max_value_(max_value) {}
  void fill_dense_bounds();
  // Callers keep `i` below the unit count, which open checked against the file's length.
  uint32_t unit(uint32_t i) const { return file_.read<uint32_t>(units_offset_ + 4ull * i).value_or(0); }
  void prefetch_unit(uint32_t i) const { __builtin_prefetch(file_.bytes().data() + units_offset_ + 4ull * i); }

  MappedFile file_;
  uint64_t units_offset_ = 0;
  uint32_t unit_count_ = 0;
  int32_t max_value_ = 0;
  bool has_bounds_ = false;
  int32_t any_bound_ = 0;
  // Open addressing by the packed character (never 0, the mark of an empty slot): the decoder
  // asks for every word it may leave out.
  std::vector<CharBound> char_bounds_;
  // char_bound_above's table: by the key's two bytes, the first from kDenseFirst; inner and end
  // in 16ths, rounded up, in the low and high half. Empty where a value would not fit.
  static constexpr uint64_t kDenseFirst = 0x80;
  static constexpr uint64_t kDenseFirsts = 0x60;
  std::vector<uint32_t> dense_bounds_;
};

}  // namespace kavelune::lexicon
