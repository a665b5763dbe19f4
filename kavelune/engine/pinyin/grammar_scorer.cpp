// kavelune/engine/pinyin/grammar_scorer.cpp
#include "kavelune/engine/pinyin/grammar_scorer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kavelune/base/utf8.h"

namespace kavelune::engine::pinyin {

namespace {

std::atomic<uint64_t> next_generation{1};

struct ContextEntry {
  uint32_t node = 0;
  size_t chars = 0;
  size_t offset = 0;
};

struct CachedContext {
  std::string context;
  std::string key;        // of its last characters, as the model spells them
  uint64_t packed = 0;    // the key as a memo key part (0: too long for one)
  std::vector<ContextEntry> entries;
};

// A key of at most eight bytes as one number, zero-padded: model keys hold no zero byte, so no
// two keys share a number, and 0 is no key at all.
uint64_t packed_gram_key(std::string_view key) {
  if (key.empty() || key.size() > 8) return 0;
  uint64_t out = 0;
  for (size_t i = 0; i < key.size(); ++i) out |= uint64_t{static_cast<uint8_t>(key[i])} << (8 * i);
  return out;
}
// The first part of the end marker's memo keys: no model key starts with the byte 0xFF.
constexpr uint64_t kEndPart = 0xFF;

// Values computed before, by the packed keys of the context's last characters (or the end
// marker) and of the word. The decoder asks for the same pairs again and again: the words
// ending at a position are scored as the end of the input, and on the next key again as not
// the end; the sentence decodes of one query share most of them. A value costs walks of the
// mapped model from up to three context nodes, mostly cache misses, and it depends only on the
// two keys. Keys too long to pack are not kept. Open addressing; emptied when half full.
class ValueMemo {
 public:
  static constexpr size_t kSlots = size_t{1} << 14;

  static uint64_t slot_of(uint64_t first, uint64_t second) {
    uint64_t h = first * 0x9E3779B97F4A7C15ull ^ second * 0xC2B2AE3D27D4EB4Full;
    return (h ^ (h >> 29)) & (kSlots - 1);
  }
  const double* find(uint64_t first, uint64_t second) const {
    if (slots_.empty() || first == 0 || second == 0) return nullptr;
    for (size_t at = slot_of(first, second);; at = (at + 1) & (kSlots - 1)) {
      const Slot& slot = slots_[at];
      if (slot.first == 0) return nullptr;
      if (slot.first == first && slot.second == second) return &slot.value;
    }
  }
  void add(uint64_t first, uint64_t second, double value) {
    if (first == 0 || second == 0) return;
    if (2 * (used_ + 1) > kSlots || slots_.empty()) clear();
    size_t at = slot_of(first, second);
    while (slots_[at].first != 0) at = (at + 1) & (kSlots - 1);
    slots_[at] = {first, second, value};
    ++used_;
  }
  void clear() {
    slots_.assign(kSlots, Slot{});
    used_ = 0;
  }

 private:
  struct Slot {
    uint64_t first = 0;  // 0: empty
    uint64_t second = 0;
    double value = 0;
  };
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

struct ScorerCache {
  uint64_t owner = 0;
  bool has_word = false;
  std::string word;
  std::string word_key;
  bool word_fits = false;
  uint64_t packed_word = 0;  // the word key as a memo key part
  std::array<CachedContext, 8> contexts;
  std::array<bool, 8> used{};
  size_t slot = 0;  // the next one to fill
  size_t last = 0;  // the last one found or filled
  ValueMemo values;

  void reset(uint64_t generation) {
    owner = generation;
    has_word = false;
    used.fill(false);
    slot = 0;
    last = 0;
    values.clear();
  }
};

thread_local ScorerCache cache;

// The word key is walked from every entry's node side by side (a context of three characters
// has at most three entries), so that the misses of the walks overlap.
double collocation(const lexicon::GramDb& db, const std::vector<ContextEntry>& entries, std::string_view word_key) {
  constexpr size_t kStarts = lexicon::GramDb::kGramMaxStarts;
  std::array<uint32_t, kStarts> starts{};
  std::array<std::array<lexicon::GramMatch, lexicon::kGramMaxMatches>, kStarts> matches{};
  std::array<size_t, kStarts> found{};
  double best = 0;
  for (size_t from = 0; from < entries.size(); from += kStarts) {
    const size_t count = std::min(kStarts, entries.size() - from);
    for (size_t e = 0; e < count; ++e) starts[e] = entries[from + e].node;
    db.common_prefix_search_each(word_key, std::span(starts).first(count), matches, found);
    for (size_t e = 0; e < count; ++e) {
      const ContextEntry& entry = entries[from + e];
      for (size_t i = 0; i < found[e]; ++i) {
        const size_t covered = std::min<size_t>(matches[e][i].length, word_key.size());
        const size_t chars = gram_key_chars(word_key, covered);
        const double value = matches[e][i].value / 10000.0;
        const bool weak = chars + entry.chars < OctagramScorer::min_collocation;
        const bool penalised = weak && (entry.offset != 0 || covered < word_key.size());
        best = std::max(best, penalised ? value - OctagramScorer::weak_penalty : value);
      }
    }
  }
  return best;
}

// 0 where the model holds no end marker for the word: the collocation value, never below 0,
// stands then.
double end_value(const lexicon::GramDb& db, std::string_view word_key,
                                 std::array<lexicon::GramMatch, lexicon::kGramMaxMatches>& matches) {
  if (auto node = db.exact_match(word_key)) {
    if (db.common_prefix_search("$", *node, matches) > 0) return matches[0].value / 10000.0 - OctagramScorer::rear_penalty;
  }
  return 0;
}

}  // namespace

OctagramScorer::OctagramScorer(std::shared_ptr<const lexicon::GramDb> db, double weight)
    : db_(std::move(db)), weight_(weight), generation_(next_generation.fetch_add(1)) {}

double OctagramScorer::score(std::string_view context, std::string_view word, bool is_end) const {
  if (weight_ == 0) return 0;
  const double floor = weight_ * (0 - base_penalty);
  const size_t k = std::min<uint64_t>(max_collocation - 1, 8);
  if (max_collocation < 2 || context.empty() || !db_) return floor;

  ScorerCache& c = cache;
  if (c.owner != generation_) c.reset(generation_);

  if (!c.has_word || c.word != word) {
    c.word.assign(word);
    c.word_key.clear();
    encode_gram_key(word, k, c.word_key);
    c.word_fits = gram_text_chars(word) <= k;
    c.packed_word = packed_gram_key(c.word_key);
    c.has_word = true;
  }
  const std::string& word_key = c.word_key;
  if (word_key.empty()) return floor;
  const bool word_fits = c.word_fits;

  // The decoder asks for the contexts of a beam's states in turn, word after word: the slot
  // after the last one found is tried first.
  const CachedContext* found = nullptr;
  const size_t slots = c.contexts.size();
  for (size_t k = 0; k < slots; ++k) {
    const size_t i = (c.last + 1 + k) % slots;
    if (c.used[i] && c.contexts[i].context == context) {
      found = &c.contexts[i];
      c.last = i;
      break;
    }
  }
  if (!found) {
    c.last = c.slot;
    CachedContext& slot = c.contexts[c.slot];
    c.used[c.slot] = true;
    c.slot = (c.slot + 1) % c.contexts.size();
    slot.context.assign(context);
    slot.entries.clear();
    std::string& key = slot.key;
    key.clear();
    encode_gram_key(gram_text_tail(context, k), k, key);
    const size_t total_chars = gram_key_chars(key, key.size());
    size_t offset = 0;
    size_t index = 0;
    while (offset < key.size()) {
      if (auto node = db_->exact_match(std::string_view(key).substr(offset))) {
        slot.entries.push_back({*node, total_chars - index, offset});
      }
      offset += gram_char_length(static_cast<uint8_t>(key[offset]));
      ++index;
    }
    slot.packed = packed_gram_key(key);
    found = &slot;
  }

  double best = 0;
  std::array<lexicon::GramMatch, lexicon::kGramMaxMatches> matches{};
  if (const double* known = c.values.find(found->packed, c.packed_word)) {
    best = *known;
  } else {
    best = collocation(*db_, found->entries, word_key);
    c.values.add(found->packed, c.packed_word, best);
  }
  if (is_end && word_fits) {
    double end = 0;
    if (const double* known = c.values.find(kEndPart, c.packed_word)) {
      end = *known;
    } else {
      end = end_value(*db_, word_key, matches);
      c.values.add(kEndPart, c.packed_word, end);
    }
    best = std::max(best, end);
  }
  return weight_ * (best - base_penalty);
}

}  // namespace kavelune::engine::pinyin
