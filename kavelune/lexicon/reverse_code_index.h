// kavelune/lexicon/reverse_code_index.h: the codes under which a scheme's dictionary lists a
// word (code hints), and the association source that continues a commit with dictionary words.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavelune::lexicon {

class ReverseCodeIndex {
 public:
  // Collects (word, code, weight) triples, e.g. from `SystemDict::for_each_entry`.
  class Builder {
   public:
    void add(std::string_view word, std::string_view code, int32_t weight);
    // A word's codes come shortest first, equal lengths in byte order, each once; its weight is
    // the largest of its distinct (word, code) pairs, the first of duplicates counting.
    ReverseCodeIndex build() &&;

   private:
    // The texts live in pools, so that sorting moves small records instead of strings: an index is
    // built over a whole scheme's table at every start. The caller keeps each pool within 4 GiB.
    struct Triple {
      uint32_t word_start, word_size, code_start, code_size;
      int32_t weight;
    };
    std::string_view word_of(const Triple& t) const { return std::string_view(words_).substr(t.word_start, t.word_size); }
    std::string_view code_of(const Triple& t) const { return std::string_view(codes_).substr(t.code_start, t.code_size); }
    std::vector<Triple> triples_;
    std::string words_, codes_;
  };

  struct KeyRecord {
    uint32_t key_start = 0;
    uint32_t key_end = 0;
    uint32_t codes_end = 0;
    int32_t weight = 0;
  };

  // The range of code indexes of the word, or none.
  std::optional<std::pair<uint32_t, uint32_t>> find(std::string_view word) const;
  std::string_view value_at(uint32_t code_index) const;

  size_t word_count() const { return keys_.size(); }
  const std::vector<KeyRecord>& keys() const { return keys_; }
  std::string_view word_of(const KeyRecord& r) const {
    return std::string_view(key_pool_).substr(r.key_start, r.key_end - r.key_start);
  }

 private:
  std::vector<KeyRecord> keys_;
  // Open addressing over `keys_` by the word's hash (position + 1, 0 free), so a lookup costs a
  // probe or two instead of a binary search whose every step misses the cache: the candidate
  // window asks it for each row it shows.
  std::vector<uint32_t> slots_;
  std::vector<uint32_t> code_ends_;
  std::string key_pool_;
  std::string code_pool_;
};

struct AssociationSuggestion {
  std::string word;
  std::string continuation;  // the word without the prefix
  int32_t weight = 0;
  uint8_t origin = 0;
  friend bool operator==(const AssociationSuggestion&, const AssociationSuggestion&) = default;
};

inline constexpr uint8_t kReverseIndexAssocOrigin = 2;

// Dictionary words that continue a prefix, from the scheme's code-hint index. The index comes
// from the engine manager's `code_hint_index`, passed in as a function so that the lexicon does
// not depend on the engines.
class ReverseIndexAssocSource {
 public:
  using IndexOf = std::function<std::shared_ptr<const ReverseCodeIndex>(std::string_view scheme_id)>;
  ReverseIndexAssocSource(std::string scheme_id, IndexOf index_of)
      : scheme_id_(std::move(scheme_id)), index_of_(std::move(index_of)) {}

  std::vector<AssociationSuggestion> suggest(std::string_view prefix, size_t limit) const;

 private:
  std::string scheme_id_;
  IndexOf index_of_;
};

}  // namespace kavelune::lexicon
