// kavelune/engine/pinyin/grammar_scorer.cpp
#include "kavelune/engine/pinyin/grammar_scorer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kavelune/base/thread_object.h"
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
  static constexpr uint32_t kNoHint = UINT32_MAX;

  static uint64_t slot_of(uint64_t first, uint64_t second) {
    uint64_t h = first * 0x9E3779B97F4A7C15ull ^ second * 0xC2B2AE3D27D4EB4Full;
    return (h ^ (h >> 29)) & (kSlots - 1);
  }
  // Loads the pair's first slot ahead of a find, so that the misses of many finds overlap.
  void prefetch(uint64_t first, uint64_t second) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[slot_of(first, second)]);
  }
  // On a miss, `*stop` is the empty slot the search ended on: an add of the pair before the
  // next clear may start there, as every slot before it on the pair's path is taken and stays
  // so. kNoHint where the pair cannot be kept.
  const double* find(uint64_t first, uint64_t second, uint32_t* stop = nullptr) const {
    if (stop) *stop = kNoHint;
    if (slots_.empty() || first == 0 || second == 0) return nullptr;
    for (size_t at = slot_of(first, second);; at = (at + 1) & (kSlots - 1)) {
      const Slot& slot = slots_[at];
      if (slot.first == 0) {
        if (stop) *stop = static_cast<uint32_t>(at);
        return nullptr;
      }
      if (slot.first == first && slot.second == second) return &slot.value;
    }
  }
  // The clears so far: a stop from find holds while this stays the same.
  uint64_t epoch() const { return epoch_; }
  void prefetch_slot(uint32_t at) const {
    if (at < slots_.size()) __builtin_prefetch(&slots_[at], 1);
  }
  void add(uint64_t first, uint64_t second, double value, uint32_t hint = kNoHint) {
    if (first == 0 || second == 0) return;
    if (2 * (used_ + 1) > kSlots || slots_.empty()) {
      clear();
      hint = kNoHint;
    }
    size_t at = hint == kNoHint ? slot_of(first, second) : hint;
    while (slots_[at].first != 0) at = (at + 1) & (kSlots - 1);
    slots_[at] = {first, second, value};
    ++used_;
  }
  void clear() {
    slots_.assign(kSlots, Slot{});
    used_ = 0;
    ++epoch_;
  }

 private:
  struct Slot {
    uint64_t first = 0;  // 0: empty
    uint64_t second = 0;
    double value = 0;
  };
  std::vector<Slot> slots_;
  size_t used_ = 0;
  uint64_t epoch_ = 0;
};

constexpr size_t kMaxEntries = OctagramScorer::max_collocation - 1;  // one per character of a context key

// A context's entries, copied out of its cache slot for one grid: filling another slot may
// reuse it.
struct ContextView {
  std::array<ContextEntry, kMaxEntries> entries{};
  size_t count = 0;
  uint64_t packed = 0;
  bool empty = true;
};

struct WordKey {
  uint32_t offset = 0;  // into GridScratch::keys, where the key is followed by the end marker
  uint32_t length = 0;
  bool fits = false;    // the whole word is in its key
  uint64_t packed = 0;
  bool scored_end = false;
  double end = 0;       // its end value, where scored_end
  int64_t end_walk = -1;  // the walk that looks the end value up, where the memo did not know it
};

// A (context, word) pair whose value is not in the memo, and its walks: one per context entry.
struct Pending {
  uint32_t cell = 0;
  uint32_t context = 0;
  uint32_t word = 0;
  uint32_t slot = 0;  // where the memo's search for the pair ended
  std::array<uint32_t, kMaxEntries> walk{};
};

// What one grid works in, kept from grid to grid so that it allocates only while it grows. The
// pairs and walks are written by index into storage sized for the grid's most, not appended:
// they are added in the innermost loops, once per cell.
struct GridScratch {
  std::vector<ContextView> contexts;
  std::string key;
  std::string keys;
  std::vector<WordKey> words;
  std::vector<uint8_t> raw;  // per cell: 1 where `out` holds a value still to be turned into a score
  std::vector<Pending> pending;
  size_t pending_count = 0;
  std::vector<std::pair<uint32_t, uint32_t>> walked;  // one word's walks so far: start node, walk
  std::vector<lexicon::GramDb::Walk> walks;
  size_t walk_count = 0;
  std::vector<std::array<lexicon::GramMatch, lexicon::kGramMaxMatches>> matches;
  std::vector<size_t> found;
};

struct ScorerCache {
  uint64_t owner = 0;
  std::array<CachedContext, 8> contexts;
  std::array<bool, 8> used{};
  size_t slot = 0;  // the next one to fill
  size_t last = 0;  // the last one found or filled
  ValueMemo values;
  GridScratch grid;

  void reset(uint64_t generation) {
    owner = generation;
    used.fill(false);
    slot = 0;
    last = 0;
    values.clear();
  }
};


// The context's entries: the model nodes of the suffixes of its key, kept for the last eight
// contexts. The decoder asks for the contexts of a beam's states in turn: the slot after the
// last one found is tried first.
ContextView context_view(ScorerCache& c, const lexicon::GramDb& db, std::string_view context, size_t k) {
  ContextView view;
  if (context.empty()) return view;
  view.empty = false;
  const CachedContext* found = nullptr;
  const size_t slots = c.contexts.size();
  for (size_t i = 0; i < slots; ++i) {
    const size_t at = (c.last + 1 + i) % slots;
    if (c.used[at] && c.contexts[at].context == context) {
      found = &c.contexts[at];
      c.last = at;
      break;
    }
  }
  if (!found) {
    c.last = c.slot;
    CachedContext& slot = c.contexts[c.slot];
    c.used[c.slot] = true;
    c.slot = (c.slot + 1) % slots;
    slot.context.assign(context);
    slot.entries.clear();
    std::string& key = slot.key;
    key.clear();
    encode_gram_key(gram_text_tail(context, k), k, key);
    const size_t total_chars = gram_key_chars(key, key.size());
    size_t offset = 0;
    size_t index = 0;
    while (offset < key.size()) {
      if (auto node = db.exact_match(std::string_view(key).substr(offset))) {
        slot.entries.push_back({*node, total_chars - index, offset});
      }
      offset += gram_char_length(static_cast<uint8_t>(key[offset]));
      ++index;
    }
    slot.packed = packed_gram_key(key);
    found = &slot;
  }
  view.count = std::min(found->entries.size(), kMaxEntries);
  std::copy_n(found->entries.begin(), view.count, view.entries.begin());
  view.packed = found->packed;
  return view;
}

// The best value along the word key from the context's entries, from the matches of their walks.
double collocation(const ContextView& context, std::string_view word_key, const Pending& pair,
                   const GridScratch& grid) {
  double best = 0;
  for (size_t e = 0; e < context.count; ++e) {
    const ContextEntry& entry = context.entries[e];
    const auto& matches = grid.matches[pair.walk[e]];
    const size_t found = grid.found[pair.walk[e]];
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
double end_value(const lexicon::GramDb& db, std::string_view word_key) {
  std::array<lexicon::GramMatch, lexicon::kGramMaxMatches> matches{};
  if (auto node = db.exact_match(word_key)) {
    if (db.common_prefix_search("$", *node, matches) > 0) return matches[0].value / 10000.0 - OctagramScorer::rear_penalty;
  }
  return 0;
}

}  // namespace

void GrammarScorer::score_grid(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                               bool is_end, std::span<double> out) const {
  for (size_t c = 0; c < contexts.size(); ++c) {
    for (size_t w = 0; w < words.size(); ++w) out[c * words.size() + w] = score(contexts[c], words[w], is_end);
  }
}

OctagramScorer::OctagramScorer(std::shared_ptr<const lexicon::GramDb> db, double weight)
    : db_(std::move(db)), weight_(weight), generation_(next_generation.fetch_add(1)) {
  // A score is weight * (best - base_penalty) with best, the larger of the collocation value
  // (never below 0) and the end value (a stored value less the rear penalty), between 0 and the
  // model's largest value; the same sums in the same order as score_grid, so that rounding
  // keeps every score inside.
  const double largest = db_ ? db_->max_value() / 10000.0 : 0.0;
  const double at_zero = weight_ * (0 - base_penalty);
  const double at_largest = weight_ * (largest - base_penalty);
  bounds_ = weight_ == 0 ? Bounds{0, 0} : Bounds{std::min(at_zero, at_largest), std::max(at_zero, at_largest)};
}

// The largest best a word can get is the largest value of a key read for it: one that goes on
// with its first character after a context, or its end key less the rear penalty. The weak
// penalty only lowers a value, and best never falls below 0. The same operations as score_grid
// turn it into a score, so that rounding keeps every score of the word at or below it.
double OctagramScorer::word_high(std::string_view word, bool is_end) const {
  if (weight_ <= 0 || !db_ || !db_->has_char_bounds() || max_collocation < 2) return bounds_.high;
  const uint64_t first = gram_first_char_packed(word);
  if (first == 0) return bounds_.high;
  // Rounded up, the bound still holds every score; the decoder only asks for a few more pairs.
  const lexicon::GramCharBound bound = db_->char_bound_above(first);
  double best = std::max(0.0, bound.inner / 10000.0);
  if (is_end && bound.end > 0) best = std::max(best, bound.end / 10000.0 - rear_penalty);
  return std::min(bounds_.high, weight_ * (best - base_penalty));
}

double OctagramScorer::score(std::string_view context, std::string_view word, bool is_end) const {
  double out = 0;
  score_grid(std::span(&context, 1), std::span(&word, 1), is_end, std::span(&out, 1));
  return out;
}

// A value costs walks of the mapped model from up to three context nodes, mostly cache misses:
// the grid first takes what the memo knows, then walks for every pair left at once, each
// (node, word) walk once however many contexts share the node.
void GrammarScorer::score_grid_end(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                                   std::span<double> out, std::span<double> plain) const {
  score_grid(contexts, words, true, out);
  std::fill_n(plain.begin(), contexts.size() * words.size(), std::numeric_limits<double>::quiet_NaN());
}

void OctagramScorer::score_grid(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                                bool is_end, std::span<double> out) const {
  grid(contexts, words, is_end, out, {});
}

// The values as the end and as not the end differ only where a word's end value beats its
// collocation value: one pass gives both.
void OctagramScorer::score_grid_end(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                                    std::span<double> out, std::span<double> plain) const {
  grid(contexts, words, true, out, plain);
}

void OctagramScorer::grid(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                          bool is_end, std::span<double> out, std::span<double> plain) const {
  const size_t cells = contexts.size() * words.size();
  const bool both = !plain.empty();
  if (weight_ == 0) {
    std::fill_n(out.begin(), cells, 0.0);
    if (both) std::fill_n(plain.begin(), cells, 0.0);
    return;
  }
  const double floor = weight_ * (0 - base_penalty);
  const size_t k = std::min<uint64_t>(max_collocation - 1, 8);
  if (max_collocation < 2 || !db_) {
    std::fill_n(out.begin(), cells, floor);
    if (both) std::fill_n(plain.begin(), cells, floor);
    return;
  }
  ScorerCache& c = thread_object<ScorerCache>();
  if (c.owner != generation_) c.reset(generation_);
  GridScratch& g = c.grid;

  g.contexts.clear();
  for (const std::string_view context : contexts) g.contexts.push_back(context_view(c, *db_, context, k));
  g.keys.clear();
  g.words.clear();
  for (const std::string_view word : words) {
    WordKey key;
    key.offset = static_cast<uint32_t>(g.keys.size());
    // Encoded on its own: the encoder limits the length of the string it appends to.
    g.key.clear();
    encode_gram_key(word, k, g.key);
    g.keys.append(g.key);
    g.keys.push_back('$');
    key.length = static_cast<uint32_t>(g.key.size());
    key.fits = gram_text_chars(word) <= k;
    key.packed = packed_gram_key(std::string_view(g.keys).substr(key.offset, key.length));
    g.words.push_back(key);
  }
  auto key_of = [&](const WordKey& w) { return std::string_view(g.keys).substr(w.offset, w.length); };

  for (const ContextView& context : g.contexts) {
    if (context.empty) continue;
    for (const WordKey& word : g.words) c.values.prefetch(context.packed, word.packed);
  }
  g.raw.assign(cells, 0);
  // At most one end walk per word and one walk per context entry of each cell.
  const size_t most_walks = words.size() * (1 + contexts.size() * kMaxEntries);
  if (g.walks.size() < most_walks) g.walks.resize(most_walks);
  if (g.pending.size() < cells) g.pending.resize(cells);
  g.walk_count = 0;
  g.pending_count = 0;
  const uint64_t epoch = c.values.epoch();
  for (size_t w = 0; w < words.size(); ++w) {
    WordKey& word = g.words[w];
    const std::string_view word_key = key_of(word);
    // The end value is the one stored under the key and the end marker, walked from the root.
    word.scored_end = is_end && word.fits && !word_key.empty() &&
                      std::any_of(g.contexts.begin(), g.contexts.end(), [](const ContextView& v) { return !v.empty; });
    if (word.scored_end) {
      if (const double* known = c.values.find(kEndPart, word.packed)) {
        word.end = *known;
      } else {
        word.end_walk = static_cast<int64_t>(g.walk_count);
        g.walks[g.walk_count++] = {std::string_view(g.keys).substr(word.offset, word.length + 1), 0};
      }
    }
    g.walked.clear();
    for (size_t x = 0; x < contexts.size(); ++x) {
      const size_t cell = x * words.size() + w;
      const ContextView& context = g.contexts[x];
      if (context.empty || word_key.empty()) {
        out[cell] = floor;
        continue;
      }
      g.raw[cell] = 1;
      Pending& pair = g.pending[g.pending_count];
      if (const double* known = c.values.find(context.packed, word.packed, &pair.slot)) {
        out[cell] = *known;
        continue;
      }
      pair.cell = static_cast<uint32_t>(cell);
      pair.context = static_cast<uint32_t>(x);
      pair.word = static_cast<uint32_t>(w);
      for (size_t e = 0; e < context.count; ++e) {
        const uint32_t node = context.entries[e].node;
        auto seen = std::find_if(g.walked.begin(), g.walked.end(), [&](const auto& p) { return p.first == node; });
        if (seen == g.walked.end()) {
          g.walked.emplace_back(node, static_cast<uint32_t>(g.walk_count));
          g.walks[g.walk_count++] = {word_key, node};
          seen = g.walked.end() - 1;
        }
        pair.walk[e] = seen->second;
      }
      ++g.pending_count;
    }
  }
  const std::span<const Pending> pending(g.pending.data(), g.pending_count);
  for (const Pending& pair : pending) c.values.prefetch_slot(pair.slot);
  if (g.walk_count > 0) {
    g.matches.resize(std::max(g.matches.size(), g.walk_count));
    g.found.resize(std::max(g.found.size(), g.walk_count));
    db_->common_prefix_search_walks(std::span(g.walks).first(g.walk_count), g.matches, g.found);
  }
  for (WordKey& word : g.words) {
    if (word.end_walk < 0) continue;
    const auto walk = static_cast<size_t>(word.end_walk);
    const auto& matches = g.matches[walk];
    const auto hit = std::find_if(matches.begin(), matches.begin() + g.found[walk],
                                  [&](const lexicon::GramMatch& m) { return m.length == word.length + 1; });
    if (hit != matches.begin() + g.found[walk]) {
      word.end = hit->value / 10000.0 - OctagramScorer::rear_penalty;
    } else if (g.found[walk] == lexicon::kGramMaxMatches) {
      word.end = end_value(*db_, key_of(word));  // the walk kept only the values of shorter keys
    } else {
      word.end = 0;
    }
    c.values.add(kEndPart, word.packed, word.end);
  }
  for (const Pending& pair : pending) {
    const ContextView& context = g.contexts[pair.context];
    const WordKey& word = g.words[pair.word];
    const double best = collocation(context, key_of(word), pair, g);
    c.values.add(context.packed, word.packed, best, c.values.epoch() == epoch ? pair.slot : ValueMemo::kNoHint);
    out[pair.cell] = best;
  }

  for (size_t w = 0; w < words.size(); ++w) {
    const WordKey& word = g.words[w];
    for (size_t x = 0; x < contexts.size(); ++x) {
      const size_t cell = x * words.size() + w;
      if (!g.raw[cell]) {
        if (both) plain[cell] = out[cell];
        continue;
      }
      if (both) plain[cell] = weight_ * (out[cell] - base_penalty);
      const double best = word.scored_end ? std::max(out[cell], word.end) : out[cell];
      out[cell] = weight_ * (best - base_penalty);
    }
  }
}

}  // namespace kavelune::engine::pinyin
