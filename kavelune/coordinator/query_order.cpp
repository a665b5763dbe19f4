#include "kavelune/coordinator/query_order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/engine/freq_rerank.h"
#include "kavelune/lexicon/text_slots.h"

namespace kavelune::coordinator {

using lexicon::CandidateSource;

namespace {

template <typename T>
int compare(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The code table's exact code stands before its completions whatever their weights: the engine
// sorts it so, and a shape-code user types "g" for the character of "g", not for that of "ggll".
// In a mixed scheme the source rank below orders these the same way.
bool exact_code_table(const Candidate& c, std::string_view composition) {
  return c.source == CandidateSource::code_table && c.code == composition;
}

bool keeps_scope(const Candidate& c) {
  return is_common(c) || c.phrase || is_command(c) || has_mark(c, Mark::expansion);
}

// Codes of one source, by a quick key of the code's length and its first and last bytes
// (codes are short; equal keys are compared in full), each distinct code with the positions of
// the candidates that have it: a pinyin list has dozens of one code.
class CodeTable {
 public:
  explicit CodeTable(size_t count) : mask_(std::bit_ceil(std::max<size_t>(16, 2 * count)) - 1), slots_(mask_ + 1) {
    entries_.reserve(count);
  }
  void add(std::string_view code, CandidateSource source, size_t index) {
    const uint64_t key = key_of(code, source);
    size_t at = key & mask_;
    for (; slots_[at] != 0; at = (at + 1) & mask_) {
      Entry& first = entries_[slots_[at] - 1];
      if (first.key == key && first.source == source && first.code == code) {
        entries_.push_back({key, code, source, index, first.next});
        first.next = static_cast<uint32_t>(entries_.size());
        return;
      }
    }
    entries_.push_back({key, code, source, index, 0});
    slots_[at] = static_cast<uint32_t>(entries_.size());
  }
  // Calls `f` with the position of each candidate of this code and source, the first added
  // first, while it answers true.
  template <class F>
  void for_each(std::string_view code, CandidateSource source, F&& f) const {
    const uint64_t key = key_of(code, source);
    for (size_t at = key & mask_; slots_[at] != 0; at = (at + 1) & mask_) {
      const Entry& first = entries_[slots_[at] - 1];
      if (first.key != key || first.source != source || first.code != code) continue;
      for (uint32_t e = slots_[at]; e != 0; e = entries_[e - 1].next) {
        if (!f(entries_[e - 1].index)) return;
      }
      return;
    }
  }
  bool contains(std::string_view code, CandidateSource source) const {
    bool found = false;
    for_each(code, source, [&](size_t) { return !(found = true); });
    return found;
  }

 private:
  struct Entry {
    uint64_t key;
    std::string_view code;
    CandidateSource source;
    size_t index;
    uint32_t next;  // the next entry of the same code, counted from 1; 0 ends
  };
  static uint64_t key_of(std::string_view code, CandidateSource source) {
    return quick_text_key(code) ^ static_cast<uint64_t>(source) * 0x9E3779B97F4A7C15ull;
  }

  size_t mask_;
  std::vector<uint32_t> slots_;
  std::vector<Entry> entries_;
};

}  // namespace

int query_order(const Candidate& a, const Candidate& b, bool base_sort, bool mixed, std::string_view composition) {
  const uint64_t whole = composition.size();
  const uint64_t ca = a.consumed_len ? a.consumed_len : whole;
  const uint64_t cb = b.consumed_len ? b.consumed_len : whole;
  if (ca != cb) return ca > cb ? -1 : 1;
  if (int d = compare(engine::pinyin_class_keys(a), engine::pinyin_class_keys(b))) return d;
  if (int d = compare(engine::extra_syllables(a), engine::extra_syllables(b))) return d;
  const bool pa = has_mark(a, Mark::preferred), pb = has_mark(b, Mark::preferred);
  if (pa != pb) return pa ? -1 : 1;
  const bool ea = exact_code_table(a, composition), eb = exact_code_table(b, composition);
  if (ea != eb) return ea ? -1 : 1;
  if (mixed) {
    if (int d = compare(engine::candidate_class(a, composition), engine::candidate_class(b, composition))) return d;
  }
  if (!base_sort && a.weight != b.weight) return a.weight > b.weight ? -1 : 1;
  if (int d = compare(a.dict_order, b.dict_order)) return d;
  return compare(a.entry_order, b.entry_order);
}

namespace {

// The keys of query_order, read once per candidate and packed so that a comparison is three
// plain numbers and the place in the list, which makes every key distinct: an unstable sort of
// them is the stable sort of the candidates.
struct OrderKey {
  uint64_t consumed;  // the consumed input, inverted: larger first
  // From the top: the four pinyin class keys (4 bits), extra syllables (8), not preferred (1),
  // not the exact code (1), the source class (8, 0 unless mixed), the negated weight offset to
  // be positive (33; 0 when the base order stands).
  uint64_t classes;
  uint64_t orders;  // dict_order then entry_order, each offset to compare unsigned
  uint32_t place;

  friend bool operator<(const OrderKey& a, const OrderKey& b) {
    if (a.consumed != b.consumed) return a.consumed < b.consumed;
    if (a.classes != b.classes) return a.classes < b.classes;
    if (a.orders != b.orders) return a.orders < b.orders;
    return a.place < b.place;
  }
};

// The pinyin class keys and the extra syllables, the top 12 bits of OrderKey::classes. A code
// table's candidate (most of every list) has none of the flags they are read from.
uint64_t pinyin_classes(const Candidate& c) {
  constexpr size_t kFirst = static_cast<size_t>(engine::CandidateFlag::is_abbrev);
  constexpr size_t kLast = static_cast<size_t>(engine::CandidateFlag::completion_trusted);
  static_assert(kLast - kFirst + 1 == 5, "the flags pinyin_class_keys reads");
  uint64_t flags = 0;
  std::memcpy(&flags, c.engine_flags.data() + kFirst, kLast - kFirst + 1);
  if (flags == 0 && engine::extra_syllables(c) == 0) return 0;
  const auto keys = engine::pinyin_class_keys(c);
  const auto classes = static_cast<uint64_t>(keys[0] << 3 | keys[1] << 2 | keys[2] << 1 | keys[3]);
  return classes << 8 | engine::extra_syllables(c);
}

OrderKey order_key(const Candidate& c, bool base_sort, bool mixed, std::string_view composition, uint32_t place) {
  const auto offset = [](int32_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v) ^ 0x80000000u); };
  OrderKey k;
  k.consumed = ~(c.consumed_len ? c.consumed_len : uint64_t{composition.size()});
  uint64_t classes = pinyin_classes(c);
  classes = classes << 1 | (has_mark(c, Mark::preferred) ? 0 : 1);
  classes = classes << 1 | (exact_code_table(c, composition) ? 0 : 1);
  classes = classes << 8 | (mixed ? engine::candidate_class(c, composition) : 0);
  classes = classes << 33 | (base_sort ? 0 : static_cast<uint64_t>((int64_t{1} << 31) - int64_t{c.weight} + 1));
  k.classes = classes;
  k.orders = offset(c.dict_order) << 32 | offset(c.entry_order);
  k.place = place;
  return k;
}

}  // namespace

void sort_by_query_order(const std::vector<Candidate>& pool, std::vector<uint32_t>& order, bool base_sort,
                         bool mixed, std::string_view composition) {
  if (order.size() < 2) return;
  std::vector<OrderKey> keys;
  keys.reserve(order.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    keys.push_back(order_key(pool[order[i]], base_sort, mixed, composition, i));
  }
  // A list already in order (the usual case for lookups) keeps its order as it is. A pinyin
  // answer is a few runs in order (the engine's groups): they are merged pairwise.
  std::vector<uint32_t> runs{0};
  for (uint32_t i = 1; i < keys.size(); ++i) {
    if (keys[i] < keys[i - 1]) runs.push_back(i);
  }
  if (runs.size() == 1) return;
  runs.push_back(static_cast<uint32_t>(keys.size()));
  std::vector<OrderKey> merged(keys.size());
  while (runs.size() > 2) {
    std::vector<uint32_t> next{0};
    for (size_t r = 0; r + 1 < runs.size(); r += 2) {
      const uint32_t first = runs[r], middle = runs[r + 1];
      const uint32_t last = r + 2 < runs.size() ? runs[r + 2] : middle;
      std::merge(keys.begin() + first, keys.begin() + middle, keys.begin() + middle, keys.begin() + last,
                 merged.begin() + first);
      next.push_back(last);
    }
    keys.swap(merged);
    runs.swap(next);
  }
  std::vector<uint32_t> sorted(order.size());
  for (size_t i = 0; i < keys.size(); ++i) sorted[i] = order[keys[i].place];
  order.swap(sorted);
}

void sort_by_query_order(std::vector<Candidate>& list, bool base_sort, bool mixed, std::string_view composition) {
  std::vector<uint32_t> order(list.size());
  std::iota(order.begin(), order.end(), 0u);
  sort_by_query_order(list, order, base_sort, mixed, composition);
  lexicon::gather_candidates(list, order);
}

void merge_duplicate_texts(std::vector<Candidate>& pool, std::vector<uint32_t>& order,
                           std::span<const uint64_t> hashes) {
  // Positions in the pool itself, not copies of the texts: a code-table answer has up to a
  // thousand candidates on every key.
  lexicon::TextSlots kept(order.size());
  size_t out = 0;
  for (const uint32_t p : order) {
    if (const auto at = kept.find_or_add(pool, pool[p].text, hashes[p], p)) {
      Candidate& first = pool[*at];
      if (first.source == pool[p].source) first.add_codes_of(pool[p]);
      continue;
    }
    order[out++] = p;
  }
  order.resize(out);
}

void merge_duplicate_texts(std::vector<Candidate>& list) {
  std::vector<uint32_t> order(list.size());
  std::iota(order.begin(), order.end(), 0u);
  std::vector<uint64_t> hashes;
  hashes.reserve(list.size());
  for (const Candidate& c : list) hashes.push_back(quick_text_key(c.text));
  merge_duplicate_texts(list, order, hashes);
  lexicon::gather_candidates(list, order);
}

void apply_scope_filter(std::vector<Candidate>& pool, std::vector<uint32_t>& order, bool relaxed, uint8_t mode,
                        bool have_common_set) {
  if (mode == 0 || !have_common_set) return;
  const size_t count = order.size();
  const auto at = [&](size_t i) -> const Candidate& { return pool[order[i]]; };
  // Whether each candidate keeps its scope, asked once. Only a candidate that does not can go:
  // with none, nothing else is looked at.
  std::vector<uint8_t> inside(count);
  size_t outside_count = 0, inside_codes = 0;
  for (size_t i = 0; i < count; ++i) {
    inside[i] = keeps_scope(at(i));
    if (inside[i]) {
      inside_codes += 1 + at(i).other_codes.size();
    } else {
      ++outside_count;
    }
  }
  if (outside_count == 0) return;
  // Decided over views of the codes first; nothing moves until every decision is made. In the
  // "smart" mode a candidate out of scope goes only where one in scope has its code and source.
  // The codes of the smaller side go into a table and the other side looks its codes up: a
  // code-table list has few candidates out of scope, a pinyin list few in it.
  std::vector<uint8_t> out(count);
  bool any_out = false;
  if (mode != 2) {
    for (size_t i = 0; i < count; ++i) {
      out[i] = !inside[i];
      any_out = any_out || out[i];
    }
  } else if (inside_codes <= outside_count) {
    // Every code of the candidates in scope; each candidate out of scope looks for its own.
    CodeTable table(inside_codes);
    for (size_t i = 0; i < count; ++i) {
      if (!inside[i]) continue;
      const Candidate& c = at(i);
      table.add(c.code, c.source, i);
      for (const std::string& other : c.other_codes) table.add(other, c.source, i);
    }
    for (size_t i = 0; i < count; ++i) {
      if (inside[i]) continue;
      const Candidate& c = at(i);
      out[i] = table.contains(c.code, c.source);
      any_out = any_out || out[i];
    }
  } else {
    // The candidates out of scope; every code in scope marks those that have it, all of one code
    // at once, so a first one found marked was marked with the rest by an earlier code. The codes
    // in scope are the many: a code whose length and last bytes no code out of scope shares is
    // passed over without looking it up.
    const auto sieve_bit = [](std::string_view code) -> size_t {
      const size_t n = code.size();
      if (n == 0) return 0;
      const auto last = static_cast<unsigned char>(code[n - 1]);
      const auto before = n > 1 ? static_cast<unsigned char>(code[n - 2]) : 0u;
      return (last ^ (before << 3) ^ (n * 37)) & 255;
    };
    std::array<uint64_t, 4> sieve{};
    CodeTable table(outside_count);
    for (size_t i = 0; i < count; ++i) {
      if (inside[i]) continue;
      const Candidate& c = at(i);
      table.add(c.code, c.source, i);
      const size_t bit = sieve_bit(c.code);
      sieve[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
    const auto mark_code = [&](std::string_view code, CandidateSource source) {
      const size_t bit = sieve_bit(code);
      if ((sieve[bit >> 6] >> (bit & 63) & 1) == 0) return;
      table.for_each(code, source, [&](size_t j) {
        if (out[j]) return false;
        out[j] = 1;
        any_out = true;
        return true;
      });
    };
    for (size_t i = 0; i < count; ++i) {
      if (!inside[i]) continue;
      const Candidate& c = at(i);
      mark_code(c.code, c.source);
      for (const std::string& other : c.other_codes) mark_code(other, c.source);
    }
  }
  if (!any_out) return;
  // The in-scope candidates close up in their order; the others follow (demoted) when the scope
  // is relaxed, and go otherwise.
  std::vector<uint32_t> kept;
  kept.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!out[i]) kept.push_back(order[i]);
  }
  if (relaxed) {
    for (size_t i = 0; i < count; ++i) {
      if (!out[i]) continue;
      set_mark(pool[order[i]], Mark::demoted);
      kept.push_back(order[i]);
    }
  }
  order.swap(kept);
}

void apply_scope_filter(std::vector<Candidate>& list, bool relaxed, uint8_t mode, bool have_common_set) {
  std::vector<uint32_t> order(list.size());
  std::iota(order.begin(), order.end(), 0u);
  apply_scope_filter(list, order, relaxed, mode, have_common_set);
  lexicon::gather_candidates(list, order);
}

void short_code_yield(const std::vector<Candidate>& pool, std::vector<uint32_t>& order,
                      const std::array<std::optional<PrefixRecord>, 3>& prefixes, std::string_view composition,
                      uint64_t level) {
  if (level == 0 || order.empty() || utf8_char_count(composition) <= level) return;
  const Candidate& first = pool[order.front()];
  if (first.source != CandidateSource::code_table || is_command(first) || utf8_char_count(first.text) != 1) return;
  bool led_before = false;
  for (uint64_t i = 0; i < level; ++i) {
    const auto& p = prefixes[i];
    if (p && composition.starts_with(p->code) && p->text == first.text) led_before = true;
  }
  if (!led_before) return;
  const auto word = std::find_if(order.begin(), order.end(), [&](uint32_t p) {
    const Candidate& c = pool[p];
    return c.source == CandidateSource::code_table && !is_command(c) && !has_mark(c, Mark::demoted) &&
           utf8_char_count(c.text) > 1;
  });
  if (word == order.end()) return;
  const size_t lead = static_cast<size_t>(
      std::find_if(order.begin(), order.end(), [&](uint32_t p) { return has_mark(pool[p], Mark::demoted); }) -
      order.begin());
  std::rotate(order.begin(), word, word + 1);
  // The yielding character now stands second; it moves to the end of the in-scope run. With
  // a run shorter than two (a demoted candidate pinned in front), it stays second.
  if (lead >= 2) std::rotate(order.begin() + 1, order.begin() + 2, order.begin() + static_cast<long>(lead));
}

void short_code_yield(std::vector<Candidate>& list, const std::array<std::optional<PrefixRecord>, 3>& prefixes,
                      std::string_view composition, uint64_t level) {
  std::vector<uint32_t> order(list.size());
  std::iota(order.begin(), order.end(), 0u);
  short_code_yield(list, order, prefixes, composition, level);
  lexicon::permute_candidates(list, order);
}

}  // namespace kavelune::coordinator
