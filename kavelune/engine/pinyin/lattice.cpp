// kavelune/engine/pinyin/lattice.cpp
#include "kavelune/engine/pinyin/lattice.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <bit>
#include <cmath>
#include <deque>
#include <optional>

#include "kavelune/base/text_hash.h"
#include "kavelune/base/utf8.h"

namespace kavelune::engine::pinyin {

namespace {

constexpr std::array<std::string_view, 49> FUNCTION_CHARS = {
    "了", "的", "地", "得", "着", "过", "我", "你", "他", "她", "它", "们", "这", "那", "和", "与", "在",
    "把", "被", "让", "从", "到", "对", "向", "跟", "不", "没", "也", "都", "就", "才", "还", "又", "再",
    "很", "太", "最", "是", "有", "会", "能", "要", "可", "去", "来", "做", "说", "看", "想"};
// The least weight of a reading under which a function character is one: its minor readings (和
// huo, 的 di, 那 nei, 没 mo, 会 kuai, 说 shui) lie below it in both dictionaries, the readings it
// is a function word in (们 men the least) above.
constexpr int32_t kFunctionReadingWeight = 2000;
constexpr std::array<std::string_view, 6> PARTICLE_ENDINGS = {"了", "地", "得", "的", "着", "过"};

// A three-byte character as one number, so that membership is a binary search over integers:
// every single-character node of the lattice asks, and there are thousands per input.
constexpr uint32_t char_key(std::string_view c) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 8) | static_cast<unsigned char>(c[2]);
}

template <size_t N>
constexpr std::array<uint32_t, N> sorted_keys(const std::array<std::string_view, N>& chars) {
  std::array<uint32_t, N> keys{};
  for (size_t i = 0; i < N; ++i) keys[i] = char_key(chars[i]);
  std::sort(keys.begin(), keys.end());
  return keys;
}

constexpr auto FUNCTION_KEYS = sorted_keys(FUNCTION_CHARS);
constexpr auto PARTICLE_KEYS = sorted_keys(PARTICLE_ENDINGS);

template <size_t N>
bool listed(const std::array<uint32_t, N>& keys, std::string_view c) {
  return c.size() == 3 && std::binary_search(keys.begin(), keys.end(), char_key(c));
}

std::string_view last_char(std::string_view text) {
  size_t i = text.size();
  while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
  if (i > 0) --i;
  return text.substr(i);
}

uint64_t mask_of_offsets(std::span<const uint32_t> offsets) {
  uint64_t mask = 0;
  for (uint32_t o : offsets) {
    if (o < 64) mask |= uint64_t{1} << o;
  }
  return mask;
}

uint32_t ambiguity_count(const SegmentGraph& graph, uint32_t start, std::span<const uint32_t> offsets, uint32_t end) {
  uint32_t count = 0;
  for (size_t j = 0; j < offsets.size(); ++j) {
    const uint32_t from = start + offsets[j];
    const uint32_t to = j + 1 < offsets.size() ? start + offsets[j + 1] : end;
    const auto& list = graph.overlaps.at(from);
    if (std::binary_search(list.begin(), list.end(), to)) ++count;
  }
  return count;
}

// Syllables of the word that, with the syllable before them in the same word, could be typed
// as one (xi an of xian, ju e of jue): the characters the split adds inside the word.
uint32_t split_pairs(const SegmentGraph& graph, uint32_t start, std::span<const uint32_t> offsets, uint32_t end) {
  uint32_t count = 0;
  for (size_t j = 1; j < offsets.size(); ++j) {
    const uint32_t to = j + 1 < offsets.size() ? start + offsets[j + 1] : end;
    if (graph.has_edge(start + offsets[j - 1], to)) ++count;
  }
  return count;
}

// Boundaries of an entry with a non-zero mask over the span start..end; false when the entry
// does not fit the graph.
bool offsets_from_mask(const SegmentGraph& graph, uint32_t start, uint32_t end, uint64_t mask, uint32_t max_syllables,
                       std::vector<uint32_t>& offsets) {
  const uint32_t span = end - start;
  if (!(mask & 1) || span > 64) return false;
  if (span < 64 && (mask >> span) != 0) return false;
  offsets.clear();
  for (uint64_t m = mask; m != 0; m &= m - 1) offsets.push_back(static_cast<uint32_t>(std::countr_zero(m)));
  if (offsets.size() > max_syllables) return false;
  for (size_t j = 0; j < offsets.size(); ++j) {
    const uint32_t to = j + 1 < offsets.size() ? offsets[j + 1] : span;
    if (!graph.has_edge(start + offsets[j], start + to)) return false;
  }
  return true;
}

bool staged_has(const WordLattice& lattice, size_t from, std::string_view text, uint32_t start, uint32_t end) {
  auto staged = lattice.staged();
  for (size_t i = from; i < staged.size(); ++i) {
    const auto& node = staged[i];
    if (node.start == start && node.end == end && lattice.text(node) == text) return true;
  }
  return false;
}

// The staged nodes of one start, findable by (end, text) without scanning them: fuzzy forms
// revisit texts the exact lookups already placed, hundreds per syllable. Open addressing over
// vectors kept from start to start, so no node costs a heap block.
class StagedIndex {
 public:
  // Indexes the nodes staged from `from` on.
  void reset(const WordLattice& lattice, size_t from) {
    count_ = 0;
    // Room for the fuzzy forms too, which add about as many nodes again as the exact lookups.
    const size_t wanted = std::bit_ceil(std::max<size_t>(64, 4 * (lattice.staged().size() - from) + 2));
    slots_.assign(wanted, 0);
    for (size_t i = from; i < lattice.staged().size(); ++i) insert(lattice, i);
  }
  bool contains(const WordLattice& lattice, std::string_view text, uint32_t end) const {
    const auto staged = lattice.staged();
    for (size_t at = hash(text, end) & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return false;
      const LatticeNode& node = staged[slot - 1];
      if (node.end == end && lattice.text(node) == text) return true;
    }
  }
  // Adds the node staged last.
  void add_last(const WordLattice& lattice) { insert(lattice, lattice.staged().size() - 1); }

 private:
  static size_t hash(std::string_view text, uint32_t end) { return static_cast<size_t>(text_hash(text, end)); }
  void insert(const WordLattice& lattice, size_t index) {
    if (2 * (count_ + 1) > slots_.size()) {
      std::vector<uint32_t> old = std::move(slots_);
      slots_.assign(old.size() * 2, 0);
      count_ = 0;
      for (uint32_t slot : old) {
        if (slot != 0) place(lattice, slot - 1);
      }
    }
    place(lattice, index);
  }
  void place(const WordLattice& lattice, size_t index) {
    const LatticeNode& node = lattice.staged()[index];
    size_t at = hash(lattice.text(node), node.end) & (slots_.size() - 1);
    while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = static_cast<uint32_t>(index + 1);
    ++count_;
  }

  std::vector<uint32_t> slots_;
  size_t count_ = 0;
};

// The forms of a syllable of the input, the unchanged one first, worked out once per position
// and length: the spans of one start share most of their syllables.
class SpanVariants {
 public:
  explicit SpanVariants(uint32_t len) : rows_(size_t{len + 1} * (kMaxSyllableLength + 1)) {}

  // Stays valid for the life of the table.
  const std::vector<FuzzyVariant>& of(std::string_view input, uint32_t from, uint32_t to,
                                      const FuzzySwitches& switches) {
    const uint32_t length = to - from;
    const size_t slot = size_t{from} * (kMaxSyllableLength + 1) + length;
    if (length > kMaxSyllableLength || slot >= rows_.size()) {
      return fill(longer_.emplace_back(), input, from, to, switches);
    }
    auto& row = rows_[slot];
    if (!row) fill(row.emplace(), input, from, to, switches);
    return *row;
  }

 private:
  static const std::vector<FuzzyVariant>& fill(std::vector<FuzzyVariant>& out, std::string_view input, uint32_t from,
                                               uint32_t to, const FuzzySwitches& switches) {
    const std::string_view syllable = input.substr(from, to - from);
    out.push_back({std::string(syllable), 0});
    for (auto& v : syllable_variants(syllable, switches)) out.push_back(std::move(v));
    return out;
  }

  std::vector<std::optional<std::vector<FuzzyVariant>>> rows_;
  std::deque<std::vector<FuzzyVariant>> longer_;
};

}  // namespace

namespace {

// The length term of a word of two or more characters scored as `x` characters long.
double longer_word_score(double v, int32_t weight, std::string_view text, size_t x) {
  if (listed(PARTICLE_KEYS, last_char(text))) return v - 4;
  if (weight < 1) return v - 3;
  const double c = std::clamp((v + 15) / 12, 0.0, 1.0);
  return v + 3 * std::sqrt(static_cast<double>(x)) * c - 3;
}

double weight_score(int32_t weight) {
  return weight >= 1 ? std::log(static_cast<double>(weight) / WEIGHT_SCALE) : kNoWeightScore;
}

}  // namespace

double word_base_score(int32_t weight, std::string_view text) {
  const double v = weight_score(weight);
  const size_t x = utf8_char_count(text);
  if (x == 0) return v - 3;
  if (x == 1) {
    // A function character scores as one under the readings it is a function word in: 和 typed
    // huo (weight 255 against he's million) took the bonus too and beat 或 before any grammar.
    return listed(FUNCTION_KEYS, text) && weight >= kFunctionReadingWeight ? v + 2 : v - 6;
  }
  return longer_word_score(v, weight, text, x);
}

double split_word_score(int32_t weight, std::string_view text, uint32_t split_halves, double base) {
  if (split_halves == 0) return base;
  const size_t x = utf8_char_count(text);
  if (x < 2) return base;
  const size_t whole = x > split_halves ? x - split_halves : 1;
  const double v = weight_score(weight);
  if (whole == 1 && !listed(PARTICLE_KEYS, last_char(text)) && weight >= 1) return v - 6;
  return longer_word_score(v, weight, text, whole);
}

std::vector<std::string> split_at_offsets(std::string_view code, std::span<const uint32_t> offsets) {
  std::vector<std::string> out;
  for (size_t j = 0; j < offsets.size(); ++j) {
    const size_t from = offsets[j];
    const size_t to = j + 1 < offsets.size() ? offsets[j + 1] : code.size();
    if (to < from || to > code.size()) continue;
    out.emplace_back(code.substr(from, to - from));
  }
  return out;
}

std::vector<std::string> WordLattice::syllables(const LatticeNode& node, std::string_view input) {
  std::vector<uint32_t> offsets;
  for (uint64_t m = node.mask; m != 0; m &= m - 1) offsets.push_back(static_cast<uint32_t>(std::countr_zero(m)));
  if (node.end > input.size() || node.start > node.end) return {};
  return split_at_offsets(input.substr(node.start, node.end - node.start), offsets);
}

namespace {

// Marks for WordLattice::stamp, never handed out twice in a process.
uint64_t fresh_stamp() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void WordLattice::stage(std::string_view text, uint32_t start, uint32_t end, uint64_t mask, double score) {
  if (end > len_) return;
  const auto offset = static_cast<uint32_t>(pool_.size());
  pool_.append(text);
  staged_.push_back({offset, static_cast<uint32_t>(text.size()), start, end, mask, score});
}

void WordLattice::commit() {
  if (staged_.empty()) return;
  for (const auto& n : staged_) live_text_ += n.text_length;
  // Mostly every staged node ends at or after the last end that has nodes (a key typed at the
  // end of the input): then the nodes held stay where they are and the staged ones, already in
  // the order of their ends, go after them, as the full regrouping below would place them.
  const uint32_t last = nodes_.empty() ? 0 : nodes_.back().end;
  bool after = true;
  for (size_t i = 0; i < staged_.size() && after; ++i) {
    after = staged_[i].end >= last && (i == 0 || staged_[i].end >= staged_[i - 1].end);
  }
  if (after) {
    const auto held = static_cast<uint32_t>(nodes_.size());
    nodes_.insert(nodes_.end(), staged_.begin(), staged_.end());
    // end_begin_[p] counts the nodes ending before p; those held all end at or before `last`.
    size_t below = 0;
    for (size_t p = last + 1; p < end_begin_.size(); ++p) {
      while (below < staged_.size() && staged_[below].end < p) ++below;
      end_begin_[p] = held + static_cast<uint32_t>(below);
    }
  } else {
    std::vector<uint32_t> counts(len_ + 2, 0);
    for (const auto& n : nodes_) ++counts[n.end + 1];
    for (const auto& n : staged_) ++counts[n.end + 1];
    for (size_t p = 1; p < counts.size(); ++p) counts[p] += counts[p - 1];
    std::vector<LatticeNode> merged(nodes_.size() + staged_.size());
    std::vector<uint32_t> fill(counts.begin(), counts.end() - 1);
    for (const auto& n : nodes_) merged[fill[n.end]++] = n;
    for (const auto& n : staged_) merged[fill[n.end]++] = n;
    nodes_ = std::move(merged);
    end_begin_ = std::move(counts);
  }
  // The nodes of other ends keep their order: only the ends given nodes change.
  uint64_t stamp = 0;
  for (const auto& n : staged_) {
    if (stamp == 0) stamp = fresh_stamp();
    stamps_[n.end] = stamp;
  }
  staged_.clear();
}

void WordLattice::truncate(uint32_t keep_end, uint32_t new_len) {
  keep_end = std::min({keep_end, len_, new_len});
  const size_t kept = end_begin_[keep_end + 1];
  for (size_t i = kept; i < nodes_.size(); ++i) live_text_ -= nodes_[i].text_length;
  nodes_.resize(kept);
  staged_.clear();
  end_begin_.resize(keep_end + 2);
  end_begin_.resize(size_t{new_len} + 2, static_cast<uint32_t>(nodes_.size()));
  // The ends kept hold what they held; those after them hold nothing.
  stamps_.resize(keep_end + 1);
  stamps_.resize(size_t{new_len} + 1, 0);
  len_ = new_len;
  // The texts of dropped nodes stay in the pool; once they outweigh the kept ones the pool is
  // written anew, so that a long editing session does not grow it without end.
  if (pool_.size() <= 2 * live_text_ + 65536) return;
  std::string pool;
  pool.reserve(live_text_);
  for (auto& n : nodes_) {
    const auto offset = static_cast<uint32_t>(pool.size());
    pool.append(pool_, n.text_offset, n.text_length);
    n.text_offset = offset;
  }
  pool_ = std::move(pool);
}

void WordLattice::remove_since(Mark mark) {
  const auto kept = static_cast<uint32_t>(std::min(nodes_.size(), mark.nodes));
  // Every end that loses nodes takes a new mark.
  uint64_t stamp = 0;
  for (size_t end = 0; end + 1 < end_begin_.size() && end < stamps_.size(); ++end) {
    if (end_begin_[end + 1] <= kept) continue;
    if (stamp == 0) stamp = fresh_stamp();
    stamps_[end] = stamp;
  }
  for (size_t i = kept; i < nodes_.size(); ++i) live_text_ -= nodes_[i].text_length;
  nodes_.resize(kept);
  pool_.resize(std::min(pool_.size(), mark.pool));
  staged_.clear();
  for (auto& begin : end_begin_) begin = std::min<uint32_t>(begin, static_cast<uint32_t>(nodes_.size()));
}

WordLattice build_lattice(uint32_t max_syllables, std::string_view input, const SegmentGraph& graph,
                          const PinyinDict& dict, const FuzzySwitches& switches, bool reachable_only) {
  return extend_lattice(WordLattice(static_cast<uint32_t>(input.size())), 0, max_syllables, input, graph, dict,
                        switches, reachable_only);
}

WordLattice extend_lattice(WordLattice earlier, uint32_t shared, uint32_t max_syllables, std::string_view input,
                           const SegmentGraph& graph, const PinyinDict& dict, const FuzzySwitches& switches,
                           bool reachable_only, const WordLattice* reachable_words) {
  const auto n = static_cast<uint32_t>(input.size());
  WordLattice lattice = std::move(earlier);
  lattice.truncate(shared, n);
  shared = std::min(shared, n);
  const uint32_t m = graph.len;
  const bool fuzzy = switches.any();

  std::vector<uint32_t> ends;
  std::vector<uint32_t> frontier;
  std::vector<uint32_t> next_frontier;
  std::vector<uint32_t> seen(m + 1, UINT32_MAX);
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> dist;
  std::vector<uint32_t> path;
  StagedIndex index;
  SpanVariants variants(fuzzy ? n : 0);
  std::vector<size_t> counts;
  std::vector<const std::vector<FuzzyVariant>*> options;
  // The span whose fuzzy forms are walked; one callback for all of them.
  struct {
    std::string_view exact;
    uint64_t mask;
    uint32_t split_halves;
    double ambiguity;
    uint32_t start, end;
  } span{};
  const FormVisitor on_form = [&](std::string_view form, PinyinDict::CodeCursor at, uint64_t cost) {
    if (form == span.exact) return;
    // Subtracted one after the other, as the exact nodes are, so that equal scores stay equal.
    const double penalty = static_cast<double>(cost) * kFuzzyPenalty;
    dict.visit_scored_at(at, form, [&](std::string_view text, int32_t weight, uint64_t, double base) {
      if (index.contains(lattice, text, span.end)) return;
      lattice.stage(text, span.start, span.end, span.mask,
                    split_word_score(weight, text, span.split_halves, base) - penalty - span.ambiguity);
      index.add_last(lattice);
    });
  };

  struct Visit {
    WordLattice* lattice;
    const SegmentGraph* graph;
    std::vector<uint32_t>* offsets;
    std::vector<uint32_t>* dist;
    uint32_t start, end, max_syllables;
    // The fit of the last mask seen in this span: the entries of a code mostly share one mask
    // (all of a single syllable's do), and the fit depends on nothing else.
    bool known = false;
    uint64_t known_mask = 0;
    bool fits = false;
    uint64_t node_mask = 0;
    uint32_t split_halves = 0;
    double ambiguity = 0;
  } visit{&lattice, &graph, &offsets, &dist, 0, 0, max_syllables};
  const auto on_entry = [ctx = &visit](std::string_view text, int32_t weight, uint64_t mask, double base) {
    if (!ctx->known || ctx->known_mask != mask) {
      auto& offs = *ctx->offsets;
      ctx->known = true;
      ctx->known_mask = mask;
      ctx->fits = false;
      if (mask != 0) {
        if (!offsets_from_mask(*ctx->graph, ctx->start, ctx->end, mask, ctx->max_syllables, offs)) return;
      } else {
        if (!fewest_syllables_path(*ctx->graph, ctx->start, ctx->end, ctx->max_syllables, *ctx->dist, offs)) return;
      }
      ctx->fits = true;
      ctx->node_mask = mask_of_offsets(offs);
      ctx->split_halves = split_pairs(*ctx->graph, ctx->start, offs, ctx->end);
      ctx->ambiguity = kAmbiguityPenalty * ambiguity_count(*ctx->graph, ctx->start, offs, ctx->end);
    }
    if (!ctx->fits) return;
    ctx->lattice->stage(text, ctx->start, ctx->end, ctx->node_mask,
                        split_word_score(weight, text, ctx->split_halves, base) - ctx->ambiguity);
  };

  if (reachable_words && reachable_words->len() != n) reachable_words = nullptr;
  // Per end, the first node of `reachable_words` there from a start not yet passed: the nodes of
  // one end are grouped by start, in the order of the starts.
  std::vector<uint32_t> taken(reachable_words ? n + 1 : 0, 0);
  for (uint32_t s = 0; s < std::min(m, n); ++s) {
    if (reachable_only && !graph.reachable[s]) continue;
    if (reachable_words && graph.reachable[s]) {
      // Staged end by end, each end's exact words before its fuzzy ones, as they were staged
      // there: grouped by end, they stand where the lookups below would put them.
      for (uint32_t e = std::max(shared, s) + 1; e <= n; ++e) {
        const auto held = reachable_words->ending_at(e);
        uint32_t& at = taken[e];
        while (at < held.size() && held[at].start < s) ++at;
        for (; at < held.size() && held[at].start == s; ++at) {
          const LatticeNode& node = held[at];
          lattice.stage(reachable_words->text(node), node.start, node.end, node.mask, node.score);
        }
      }
      continue;
    }
    // Ends within max_syllables syllables, breadth first, each once.
    ends.clear();
    frontier.assign(1, s);
    for (uint32_t level = 0; level < max_syllables && !frontier.empty(); ++level) {
      next_frontier.clear();
      for (uint32_t p : frontier) {
        for (uint32_t e : graph.next.at(p)) {
          if (seen[e] == s) continue;
          seen[e] = s;
          ends.push_back(e);
          next_frontier.push_back(e);
        }
      }
      std::swap(frontier, next_frontier);
    }
    std::sort(ends.begin(), ends.end());
    const size_t first_of_start = lattice.staged().size();
    // The ends ascend, so each code extends the walk of the one before.
    std::optional<PinyinDict::CodeCursor> at = PinyinDict::CodeCursor{};
    uint32_t walked = s;
    for (uint32_t e : ends) {
      if (e > n) continue;
      if (at) at = dict.advance(*at, input.substr(walked, e - walked));
      walked = e;
      // No code begins with these letters as typed; the other spelling of an ü may still.
      if (!at && !holds_u_spelling(input.substr(s, std::min(ends.back(), n) - s))) break;
      if (e <= shared) continue;
      visit.start = s;
      visit.end = e;
      visit.known = false;
      if (at) {
        dict.visit_scored_at(*at, input.substr(s, e - s), on_entry);
      } else if (holds_u_spelling(input.substr(s, e - s))) {
        dict.visit_scored(input.substr(s, e - s), on_entry);
      }
    }
    if (!fuzzy) continue;
    index.reset(lattice, first_of_start);
    for (uint32_t e : ends) {
      if (e > n || e <= shared) continue;
      if (!fewest_syllables_path(graph, s, e, max_syllables, dist, path)) continue;
      options.clear();
      counts.clear();
      for (size_t j = 0; j < path.size(); ++j) {
        const uint32_t from = s + path[j];
        const uint32_t to = j + 1 < path.size() ? s + path[j + 1] : e;
        options.push_back(&variants.of(input, from, to, switches));
        counts.push_back(options.back()->size() - 1);
      }
      span = {input.substr(s, e - s),
              mask_of_offsets(path),
              split_pairs(graph, s, path, e),
              kAmbiguityPenalty * ambiguity_count(graph, s, path, e),
              s,
              e};
      walk_fuzzy_forms(dict, options, fuzzy_change_limit(counts), on_form);
    }
  }
  lattice.commit();
  return lattice;
}

std::vector<InitialsWord> initials_words(std::string_view abbrev, const PinyinDict& dict) {
  std::vector<InitialsWord> out;
  for (const auto& code : dict.lookup_abbrev(abbrev, 8)) {
    dict.visit_exact(code, [&](std::string_view text, int32_t weight, uint32_t, uint64_t entry_mask) {
      if (static_cast<size_t>(std::popcount(entry_mask)) != abbrev.size()) return;
      out.push_back({std::string(text), word_base_score(weight, text)});
    });
  }
  return out;
}

void add_initials_nodes(std::string_view input, const PinyinDict& dict, WordLattice& lattice,
                        const InitialsWords& words, uint32_t from_end) {
  const auto n = static_cast<uint32_t>(input.size());
  const auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
  // The longest run of initials looked up: a grown lattice redoes only the runs that can reach
  // past the letters it shares.
  constexpr uint32_t kLongestRun = 6;
  for (uint32_t i = from_end > kLongestRun ? from_end - kLongestRun : 0; i < n; ++i) {
    if (!is_letter(input[i])) continue;
    for (uint32_t len = 2; len <= kLongestRun; ++len) {
      if (i + len > n || i + len > lattice.len() || !is_letter(input[i + len - 1])) break;
      if (i + len <= from_end) continue;
      const uint64_t mask = (uint64_t{1} << len) - 1;
      const std::string_view abbrev = input.substr(i, len);
      const auto found = words ? words(abbrev) : std::make_shared<const std::vector<InitialsWord>>(initials_words(abbrev, dict));
      for (const InitialsWord& word : *found) {
        const auto held = lattice.ending_at(i + len);
        if (std::any_of(held.begin(), held.end(),
                        [&](const LatticeNode& node) { return node.start == i && lattice.text(node) == word.text; })) {
          continue;
        }
        if (staged_has(lattice, 0, word.text, i, i + len)) continue;
        lattice.stage(word.text, i, i + len, mask, word.base - kInitialsPenalty * len);
      }
    }
  }
  lattice.commit();
}

}  // namespace kavelune::engine::pinyin
