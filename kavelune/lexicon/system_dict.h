// kavelune/lexicon/system_dict.h: a loaded system dictionary as a Dictionary.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kavelune/lexicon/dictionary.h"
#include "kavelune/lexicon/mem_dict.h"
#include "kavelune/lexicon/qdat_file.h"

namespace kavelune::lexicon {

// A loaded source dictionary: its compiled file mapped, or its parsed table in memory.
struct Mapped {
  std::shared_ptr<const QdatFile> file;
};
struct InMemory {
  std::shared_ptr<const MemDict> dict;
};
using LoadedDictionary = std::variant<Mapped, InMemory>;

enum class WeightMode : uint8_t {
  linear = 0,
  log = 1,
  none = 2,  // stored weights as they are
};

// How a dictionary's stored weights map onto the common 0..10000 axis.
struct WeightNormalization {
  std::optional<int32_t> fixed_weight;  // every candidate gets this (the dictionary's default_weight)
  WeightMode mode = WeightMode::none;
  double median = 0;  // maps to `target`
  double max = 0;     // maps to 10000
  double target = 0;
};

// A yes-or-no question about a text that a system dictionary answers once for every entry of its
// table, when the test is given, instead of every query asking it of every candidate again.
// `serial` tells the tests apart: a test that may answer otherwise has another one (never 0).
struct TextTest {
  uint32_t serial = 0;
  std::function<bool(std::string_view)> test;
};

// The mark a candidate carries for the answer of test `serial` about its text, bound to the text
// by its quick_text_key (`text_hash`), so that a candidate whose text changed later reads no
// answer; marked_answer reads it back. Only texts of up to kMarkedTextBytes, where that key
// holds every byte, are marked.
inline constexpr size_t kMarkedTextBytes = 16;
inline uint64_t text_mark(uint64_t text_hash, uint32_t serial, bool answer) {
  return ((text_hash ^ uint64_t{serial} * 0xD6E8FEB86659FD93ull) & ~uint64_t{1}) | (answer ? 1 : 0);
}
inline std::optional<bool> marked_answer(uint64_t mark, uint64_t text_hash, uint32_t serial) {
  if (mark == 0 || (mark & ~uint64_t{1}) != (text_mark(text_hash, serial, false))) return std::nullopt;
  return (mark & 1) != 0;
}

inline constexpr std::string_view kManagerLogTarget = "kavelune_dict::manager";

class SystemDict final : public Dictionary {
 public:
  SystemDict(std::string name, int32_t order, LoadedDictionary dict, WeightNormalization weights = {},
             bool enabled = true);

  const std::string& name() const override { return name_; }
  DictionaryKind kind() const override { return DictionaryKind::system; }
  std::vector<Candidate> lookup(std::string_view code, uint32_t limit) const override;
  // The best `limit` entries below the prefix (none for limit 0), the same from either form.
  std::vector<Candidate> lookup_prefix(std::string_view code, uint32_t limit) const override;
  std::vector<Candidate> lookup_abbrev(std::string_view, uint32_t) const override { return {}; }
  // Built straight from the entries, and kept ready for short prefixes.
  std::vector<Candidate> lookup_merged(std::string_view code, uint32_t limit, LookupMode mode) const override;
  bool has_longer_code(std::string_view code) const override;
  bool is_enabled() const override { return enabled_.load(std::memory_order_relaxed); }
  void set_enabled(bool enabled) override { enabled_.store(enabled, std::memory_order_relaxed); }
  int32_t order() const override { return order_; }

  // Every (code, text, stored weight), codes ascending by bytes, each code's entries in stored order.
  void for_each_entry(const std::function<void(std::string_view code, std::string_view text, int32_t weight)>& visit)
      const;

  // The weight a candidate gets for a stored weight; warns once per dictionary about weights
  // past 10000 that no normalisation brings into range.
  int32_t normalize_weight(int32_t stored) const;

  const LoadedDictionary& loaded() const { return dict_; }

  // Answers `test` for the text of every entry, so that each candidate of a lookup carries its
  // answer (Candidate::text_mark). Called before the dictionary is shared: lookups read the
  // answers unguarded.
  void mark_texts(const TextTest& test);

  // Works out and keeps the prefix answers at `limit` of every code made of one of `first`, or
  // of one of `first` and one of `second`, so that the first keys of a session find them ready
  // instead of searching the largest parts of the table. Does nothing for more codes or larger
  // answers than memory should hold for them.
  void warm_prefix_answers(std::string_view first, std::string_view second, uint32_t limit) const;

 private:
  // An answer over found entries, in its final order and cut to its limit, told by positions in
  // the entries: a candidate's text is that of entry `text_at`, its code that of `code_at`, its
  // other codes those of the entries listed in `other_codes` from `others_from`. Candidates are
  // made only from this, each once and where it stays.
  struct Rows {
    struct Row {
      uint32_t text_at = 0;
      uint32_t code_at = 0;
      uint32_t others_from = 0;
      uint32_t others_count = 0;
      int32_t weight = 0;
      int32_t raw_weight = 0;
      int32_t entry_order = 0;
      uint64_t syllable_mask = 0;
    };
    std::vector<Row> rows;
    std::vector<uint32_t> other_codes;
  };
  // The answer of `found` in candidate_order, cut to `limit`; with `merge`, each text once as
  // lookup_merged gives it. `weights` holds normalize_weight of each entry.
  static Rows rows_of(const EntryViews& found, const std::vector<int32_t>& weights, uint32_t limit,
                      std::optional<LookupMode> merge);
  std::vector<Candidate> candidates_of(const EntryViews& found, const Rows& rows) const;
  std::vector<int32_t> weights_of(const EntryViews& found) const;
  std::vector<Candidate> answer_of(const EntryViews& found, uint32_t limit, std::optional<LookupMode> merge) const;
  EntryViews exact_entries(std::string_view code) const;
  EntryViews search_prefix(std::string_view code, uint32_t limit) const;

  std::string name_;
  int32_t order_;
  LoadedDictionary dict_;
  WeightNormalization weights_;
  // The normalisation's median and max on its own scale (logarithms in log mode), worked out once.
  double scaled_median_ = 0;
  double scaled_max_ = 0;
  // Normalised weights met before, by a hash of the stored weight (high half: the stored weight,
  // low half: its normalised one, never 0): every answer would otherwise take a logarithm and a
  // rounding per entry, though a table holds few distinct weights. A slot is overwritten by the
  // next weight of its hash, so readers on other threads see a whole pair or none.
  static constexpr int kNormalizedBits = 12;
  mutable std::array<std::atomic<uint64_t>, size_t{1} << kNormalizedBits> normalized_{};
  // Answers of prefix lookups of short codes. Such a prefix spans a large part of the table, so
  // its search is the slowest, and every code typed passes through one; the dictionary never
  // changes, so an answer stays right.
  mutable std::shared_mutex prefix_cache_mutex_;
  struct CachedPrefix {
    EntryViews found;
    std::vector<int32_t> weights;  // normalised, one per entry
    Rows merged;                   // the merged answer at the kept limit
  };
  mutable std::map<std::pair<std::string, uint32_t>, CachedPrefix, std::less<>> prefix_cache_;
  // The kept answer of a short code, searched and kept on first use; with the cache full, the
  // answer is worked out into `spare` and that is returned.
  const CachedPrefix& kept_prefix(std::string_view code, uint32_t limit, CachedPrefix& spare) const;
  // mark_texts' answers by entry order: 0 none (a text too long, or an order two texts share),
  // 1 no, 2 yes; empty without a test.
  std::vector<uint8_t> text_answers_;
  uint32_t text_test_serial_ = 0;
  mutable std::atomic<bool> warned_{false};
  std::atomic<bool> enabled_;
};

// The in-memory twin of QdatFile::top_completions: the best `limit` entries whose code begins
// with `prefix`, ranked by weight, order, code and position alike.
std::vector<DictEntry> top_completions(const MemDict& dict, std::string_view prefix, uint32_t limit);
// The same as views into the dictionary, code ids counting its codes in order.
EntryViews top_completion_views(const MemDict& dict, std::string_view prefix, uint32_t limit);

}  // namespace kavelune::lexicon
