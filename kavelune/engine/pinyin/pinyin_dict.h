// kavelune/engine/pinyin/pinyin_dict.h: the pinyin engine's system dictionary (a parsed source
// held in memory, or a mapped compiled file) and the lookups the decoder runs on it. Codes are
// compact letters; syllable boundaries travel in each entry's mask.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/lexicon/mem_dict.h"
#include "kavelune/lexicon/qdat_file.h"

namespace kavelune::engine::pinyin {

using lexicon::DictEntry;
using lexicon::MemDict;
using lexicon::QdatFile;

struct WordEntry {
  std::string text;
  int32_t weight = 0;
  uint32_t order = 0;
  friend bool operator==(const WordEntry&, const WordEntry&) = default;
};

// Called once per entry of a code, in stored order; the text is valid during the call only.
using EntryVisitor = QdatFile::EntryVisitor;  // (text, weight, order, mask)

// The lattice score of a word before its placement (syllable fit, fuzzy forms) is counted.
double word_base_score(int32_t weight, std::string_view text);

// One of the two dictionary forms, or none (every lookup then answers nothing). Immutable and
// shared; safe to query from several threads.
class PinyinDict {
 public:
  PinyinDict() = default;
  explicit PinyinDict(std::shared_ptr<const MemDict> mem) : mem_(std::move(mem)) {}
  explicit PinyinDict(std::shared_ptr<const QdatFile> file) : file_(std::move(file)) {}

  // A copy whose exact lookups of whole syllables (the longest entry lists, asked for every
  // lattice) read a table in memory instead of walking the mapped file, and which keeps the
  // answers of one- and two-letter abbreviations once asked. Only compiled files gain from it;
  // answers stay the same. The file's syllable bound for completion searches is measured here
  // too.
  PinyinDict with_syllable_cache() const;

  bool is_compiled() const { return file_ != nullptr; }
  bool empty() const { return !mem_ && !file_; }

  // Full entries of exactly `code`, in stored order.
  std::vector<DictEntry> get(std::string_view code) const;
  // The same entries without copying them; the decoder's hot path.
  void visit_exact(std::string_view code, const EntryVisitor& visit) const;
  // A code walked part way through the compiled file, so that codes sharing their beginning
  // (the fuzzy forms of one span) walk it once and stop where no code begins so. An in-memory
  // dictionary never stops a walk.
  struct CodeCursor {
    uint32_t node = 0;
  };
  std::optional<CodeCursor> advance(CodeCursor at, std::string_view letters) const;
  // visit_exact(code), for the code whose walk from the root ended at `at`.
  void visit_at(CodeCursor at, std::string_view code, const EntryVisitor& visit) const;
  // visit_at with the entry's word_base_score as well, f(text, weight, mask, base): the lattice
  // asks for the whole-syllable lists over and over, and their scores are worked out ahead.
  template <class F>
  void visit_scored_at(CodeCursor at, std::string_view code, F&& f) const {
    if (const auto* range = holds_u_spelling(code) ? nullptr : cached_range(code)) {
      const std::string_view pool(cache_->pool);
      for (uint32_t i = range->first; i < range->second; ++i) {
        const auto& e = cache_->entries[i];
        f(pool.substr(e.text_offset, e.text_length), e.weight, e.mask, e.base);
      }
      return;
    }
    visit_at(at, code, [&f](std::string_view text, int32_t weight, uint32_t, uint64_t mask) {
      f(text, weight, mask, word_base_score(weight, text));
    });
  }
  // visit_scored_at for a code whose walk found nothing as typed: the entries of the other
  // spelling of its ü (holds_u_spelling), if any.
  template <class F>
  void visit_scored(std::string_view code, F&& f) const {
    visit_exact(code, [&f](std::string_view text, int32_t weight, uint32_t, uint64_t mask) {
      f(text, weight, mask, word_base_score(weight, text));
    });
  }
  // visit_exact(code, f) with f called directly, not through an EntryVisitor, where the syllable
  // cache holds the code: the word stages read these lists, hundreds of entries, on every key.
  // f(text, weight, order, mask, hash) gets the text's short_text_hash (text_index.h) from the
  // cache; 0 where the cache does not hold the code, or for a text that came earlier in the same
  // list, so that a non-zero hash also says the text is new to the list.
  template <class F>
  void visit_exact_direct(std::string_view code, F&& f) const {
    if (const auto* range = holds_u_spelling(code) ? nullptr : cached_range(code)) {
      const std::string_view pool(cache_->pool);
      for (uint32_t i = range->first; i < range->second; ++i) {
        const auto& e = cache_->entries[i];
        f(pool.substr(e.text_offset, e.text_length), e.weight, e.order, e.mask, e.hash);
      }
      return;
    }
    visit_exact(code, [&f](std::string_view text, int32_t weight, uint32_t order, uint64_t mask) {
      f(text, weight, order, mask, uint64_t{0});
    });
  }
  // How many entries visit_exact(code) will visit when the syllable cache holds the code, else 0:
  // room to make before collecting them.
  size_t cached_count(std::string_view code) const {
    const auto* range = cached_range(code);
    return range ? range->second - range->first : 0;
  }
  // (text, weight, order) of exactly `code`, in stored order, unsorted.
  std::vector<WordEntry> lookup_exact(std::string_view code) const;
  // At most `limit` entries whose code begins with `prefix`; an entry with a non-zero mask of
  // more than `max_syllables` set bits is left out.
  std::vector<DictEntry> lookup_prefix(std::string_view prefix, uint32_t limit, uint32_t max_syllables) const;
  // At most `limit` full codes filed under the abbreviation, best first; nothing for an
  // in-memory dictionary or a file without an abbreviation index.
  std::vector<std::string> lookup_abbrev(std::string_view abbrev, uint32_t limit) const;

 private:
  struct SyllableCache {
    struct Entry {
      uint32_t text_offset;
      uint32_t text_length;
      int32_t weight;
      uint32_t order;
      uint64_t mask;
      double base;    // word_base_score
      uint64_t hash;  // short_text_hash of the text; 0 for a text an earlier entry of the code has
    };
    std::string pool;
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, std::pair<uint32_t, uint32_t>> ranges;  // code -> [begin, end)
  };
  // Answers of abbreviations of up to two letters by (abbreviation, limit): each files thousands
  // of codes, and every word typed by initials passes through a few of them.
  struct AbbrevCache {
    std::mutex mutex;
    std::map<std::pair<std::string, uint32_t>, std::vector<std::string>, std::less<>> answers;
  };
  std::vector<std::string> search_abbrev(std::string_view abbrev, uint32_t limit) const;
  // The lookups of the code exactly as given, whatever its ü.
  void visit_literal(std::string_view code, const EntryVisitor& visit) const;
  std::vector<DictEntry> literal_prefix(std::string_view prefix, uint32_t limit, uint32_t max_syllables) const;
  // f(spelling, text, weight, order, mask) for the entries of both spellings of a code's ü.
  using SpelledVisitor = std::function<void(std::string_view, std::string_view, int32_t, uint32_t, uint64_t)>;
  void visit_both_spellings(std::string_view code, const SpelledVisitor& visit) const;
  // The cached entries of `code` as [begin, end), or none.
  const std::pair<uint32_t, uint32_t>* cached_range(std::string_view code) const;
  // True when the cache answered.
  bool visit_cached(std::string_view code, const EntryVisitor& visit) const;
  std::shared_ptr<const MemDict> mem_;
  std::shared_ptr<const QdatFile> file_;
  std::shared_ptr<const SyllableCache> cache_;
  std::shared_ptr<AbbrevCache> abbrevs_;
};

}  // namespace kavelune::engine::pinyin
