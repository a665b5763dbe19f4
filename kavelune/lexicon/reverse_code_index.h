// kavelune/lexicon/reverse_code_index.h: the codes under which a scheme's dictionary lists a
// word (code hints), and the association source that continues a commit with dictionary words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/mapped_file.h"
#include "kavelune/base/result.h"

namespace kavelune::lexicon {

// The file form of an index, so that a start maps it instead of building it again; its pages are
// read only as lookups reach them. Little-endian:
//   0  "KvHintIndex/1" padded with NUL to 16 bytes
//   16 uint64 stamp of the dictionary it was built from (the caller's; a file for another is
//      refused)
//   24 uint32 key count, slot count (0 or a power of two), code count, key pool bytes, code pool
//      bytes, 0
//   48 key records (16 bytes: uint32 key start, key end, codes end, int32 weight), slots (uint32
//      each), code ends (uint32 each), the key pool, the code pool; nothing after them
inline constexpr std::string_view kHintIndexMagic = "KvHintIndex/1";
inline constexpr uint64_t kHintIndexHeader = 48;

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

  ReverseCodeIndex() = default;

  // The index `write_reverse_index` wrote to `path` for `stamp`. The header and the placement of
  // every section are checked here; the records are checked as they are read, so a damaged file
  // gives wrong or no codes but never a read outside it.
  static Result<ReverseCodeIndex> open_mapped(const std::filesystem::path& path, uint64_t stamp);
  bool is_mapped() const { return file_.has_value(); }

  // The range of code indexes of the word, or none.
  std::optional<std::pair<uint32_t, uint32_t>> find(std::string_view word) const;
  std::string_view value_at(uint32_t code_index) const;

  // Key records in ascending byte order of their words.
  size_t word_count() const { return key_count_; }
  KeyRecord key_at(size_t k) const;
  // Empty for a record whose range lies outside the key pool.
  std::string_view word_of(const KeyRecord& r) const {
    const std::string_view pool = key_pool();
    if (r.key_start > r.key_end || r.key_end > pool.size()) return {};
    return pool.substr(r.key_start, r.key_end - r.key_start);
  }

 private:
  friend Result<void> write_reverse_index(const ReverseCodeIndex& index, const std::filesystem::path& path,
                                          uint64_t stamp);
  uint32_t slot_at(size_t i) const;
  uint32_t code_end_at(size_t i) const;
  std::string_view key_pool() const;
  std::string_view code_pool() const;

  size_t key_count_ = 0;
  size_t slot_count_ = 0;
  size_t code_count_ = 0;
  // Built in memory: the tables below. Mapped: the file, and where its sections start.
  std::optional<MappedFile> file_;
  uint64_t keys_at_ = 0, slots_at_ = 0, code_ends_at_ = 0, key_pool_at_ = 0, code_pool_at_ = 0;
  uint64_t key_pool_size_ = 0, code_pool_size_ = 0;
  std::vector<KeyRecord> keys_;
  // Open addressing over `keys_` by the word's hash (position + 1, 0 free), so a lookup costs a
  // probe or two instead of a binary search whose every step misses the cache: the candidate
  // window asks it for each row it shows.
  std::vector<uint32_t> slots_;
  std::vector<uint32_t> code_ends_;
  std::string key_pool_;
  std::string code_pool_;
};

// Writes `index` in its file form (through base::replace_file).
Result<void> write_reverse_index(const ReverseCodeIndex& index, const std::filesystem::path& path, uint64_t stamp);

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
