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
  std::string memo_part;  // its memo key part: the key's length, then the key
  uint64_t memo_hash = 0;  // FNV state after memo_part
  std::vector<ContextEntry> entries;
};

// FNV-1a, continued from `h` over `bytes`: a memo key is hashed in two parts, the first kept
// with its context.
constexpr uint64_t kFnvStart = 1469598103934665603ull;
uint64_t fnv_more(uint64_t h, std::string_view bytes) {
  for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}
uint64_t fnv_done(uint64_t h) { return h ^ (h >> 29); }
constexpr std::string_view kEndPart = "\xFF";

// Values computed before, by key: a first part (the context's key after its length, or 0xFF for
// the end marker, which no context key is long enough to be mistaken for) and the word's key.
// The decoder asks for the same pairs again and again: the words ending at a position are scored
// as the end of the input, and on the next key again as not the end; the sentence decodes of
// one query share most of them. A value costs walks of the mapped model from up to three
// context nodes, mostly cache misses, and it depends only on the two keys. Open addressing;
// emptied when half full.
class ValueMemo {
 public:
  static constexpr size_t kSlots = size_t{1} << 14;

  const double* find(std::string_view first, std::string_view second, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    for (size_t at = hash & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
      const Slot& slot = slots_[at];
      if (slot.length == 0) return nullptr;
      if (slot.hash == hash && slot.length == first.size() + second.size()) {
        const std::string_view key = std::string_view(keys_).substr(slot.offset, slot.length);
        if (key.substr(0, first.size()) == first && key.substr(first.size()) == second) return &slot.value;
      }
    }
  }
  void add(std::string_view first, std::string_view second, uint64_t hash, double value) {
    if (first.empty() && second.empty()) return;
    if (2 * (used_ + 1) > kSlots || slots_.empty()) clear();
    size_t at = hash & (kSlots - 1);
    while (slots_[at].length != 0) at = (at + 1) & (kSlots - 1);
    slots_[at] = {hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(first.size() + second.size()),
                  value};
    keys_.append(first);
    keys_.append(second);
    ++used_;
  }
  void clear() {
    slots_.assign(kSlots, Slot{});
    keys_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t offset = 0;
    uint32_t length = 0;  // 0: empty
    double value = 0;
  };
  std::vector<Slot> slots_;
  std::string keys_;
  size_t used_ = 0;
};

struct ScorerCache {
  uint64_t owner = 0;
  bool has_word = false;
  std::string word;
  std::string word_key;
  bool word_fits = false;
  uint64_t end_hash = 0;  // of the word's end-marker memo key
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

double collocation(const lexicon::GramDb& db, const std::vector<ContextEntry>& entries, std::string_view word_key,
                                   std::array<lexicon::GramMatch, lexicon::kGramMaxMatches>& matches) {
  double best = 0;
  for (const auto& entry : entries) {
    const size_t found = db.common_prefix_search(word_key, entry.node, matches);
    for (size_t i = 0; i < found; ++i) {
      const size_t covered = std::min<size_t>(matches[i].length, word_key.size());
      const size_t chars = gram_key_chars(word_key, covered);
      const double value = matches[i].value / 10000.0;
      const bool weak = chars + entry.chars < OctagramScorer::min_collocation;
      const bool penalised = weak && (entry.offset != 0 || covered < word_key.size());
      best = std::max(best, penalised ? value - OctagramScorer::weak_penalty : value);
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
    c.end_hash = fnv_done(fnv_more(fnv_more(kFnvStart, kEndPart), c.word_key));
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
    slot.memo_part.assign(1, static_cast<char>(key.size()));
    slot.memo_part.append(key);
    slot.memo_hash = fnv_more(kFnvStart, slot.memo_part);
    found = &slot;
  }

  double best = 0;
  std::array<lexicon::GramMatch, lexicon::kGramMaxMatches> matches{};
  const uint64_t hash = fnv_done(fnv_more(found->memo_hash, word_key));
  if (const double* known = c.values.find(found->memo_part, word_key, hash)) {
    best = *known;
  } else {
    best = collocation(*db_, found->entries, word_key, matches);
    c.values.add(found->memo_part, word_key, hash, best);
  }
  if (is_end && word_fits) {
    double end = 0;
    if (const double* known = c.values.find(kEndPart, word_key, c.end_hash)) {
      end = *known;
    } else {
      end = end_value(*db_, word_key, matches);
      c.values.add(kEndPart, word_key, c.end_hash, end);
    }
    best = std::max(best, end);
  }
  return weight_ * (best - base_penalty);
}

}  // namespace kavelune::engine::pinyin
