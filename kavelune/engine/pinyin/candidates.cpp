// kavelune/engine/pinyin/candidates.cpp
#include "kavelune/engine/pinyin/candidates.h"

#include <algorithm>
#include <cstring>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/engine.h"

namespace kavelune::engine::pinyin {

namespace {

// Empty parts still get their separators, which composition_parts relies on: "xi", "", "an" joined
// with an apostrophe give xi''an.
std::string join_candidates(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

// Adds up the lengths of the split syllables and takes the rest of the text as the tail, so the
// syllables must cover a prefix of it. For "zhongg" they cover 5 of 6 bytes, leaving tail "g" and
// display zhong'g.
CompositionParts split_for_display(const SyllableTrie& trie, std::string_view text) {
  CompositionParts parts;
  parts.syllables = best_split(text, trie);
  size_t covered = 0;
  for (const auto& s : parts.syllables) covered += s.size();
  if (covered >= text.size()) {
    // Empty text lands here too, as 0 >= 0, with no syllables to join.
    parts.display = parts.syllables.empty() ? std::string(text) : join_candidates(parts.syllables, "'");
  } else if (covered > 0) {
    parts.tail = std::string(text.substr(covered));
    parts.display = join_candidates(parts.syllables, "'") + "'" + parts.tail;
  } else {
    parts.tail = std::string(text);
    parts.display = std::string(text);
  }
  return parts;
}

// Splits each piece between typed apostrophes on its own, so no syllable runs across one. The tail
// is that of the last non-empty piece: "zhongg'x" ends with tail "x", and the "g" of the first
// piece survives only in the display.
CompositionParts composition_parts(const SyllableTrie& trie, std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return split_for_display(trie, text);
  CompositionParts parts;
  std::vector<std::string> displays;
  size_t start = 0;
  while (true) {
    const size_t apostrophe = text.find('\'', start);
    const std::string_view piece =
        text.substr(start, apostrophe == std::string_view::npos ? std::string_view::npos : apostrophe - start);
    if (piece.empty()) {
      // An empty piece holds its place in the join, so doubled, leading and trailing apostrophes
      // reappear. The tail is left as it was.
      displays.emplace_back();
    } else {
      auto sub = split_for_display(trie, piece);
      displays.push_back(std::move(sub.display));
      for (auto& s : sub.syllables) parts.syllables.push_back(std::move(s));
      parts.tail = std::move(sub.tail);
    }
    // Tested after the piece is handled, so a trailing apostrophe still yields its last empty
    // piece; substr accepts a start equal to the length.
    if (apostrophe == std::string_view::npos) break;
    start = apostrophe + 1;
  }
  parts.display = join_candidates(displays, "'");
  return parts;
}

// Bit k of the mask marks byte k of the code as the start of a syllable. With 0b101, "xian"
// becomes xi'an; bit 0 adds nothing, since no apostrophe goes before the first byte.
std::string display_with_mask(std::string_view code, uint64_t mask, std::string_view tail) {
  if (code.empty()) return std::string(tail);
  std::string out;
  for (size_t k = 0; k < code.size(); ++k) {
    const bool starts_char = (static_cast<unsigned char>(code[k]) & 0xC0) != 0x80;
    // The k < 64 test must come before the shift, which is undefined from 64 on; later bytes are
    // copied without marks. UTF-8 continuation bytes are passed over so that a character is never
    // split.
    if (starts_char && k > 0 && k < 64 && (mask & (uint64_t{1} << k))) out.push_back('\'');
    out.push_back(code[k]);
  }
  if (!tail.empty()) {
    out.push_back('\'');
    out.append(tail);
  }
  return out;
}

PinyinFlags pinyin_flags(const Candidate& c) {
  using F = CandidateFlag;
  // Positional: the order must match the members of PinyinFlags. All are bool, so a swapped pair
  // would still compile.
  return {flag(c, F::is_fuzzy),      flag(c, F::is_abbrev),  flag(c, F::from_greedy_split),
          flag(c, F::is_completion), flag(c, F::is_partial), flag(c, F::completion_trusted)};
}

void set_pinyin_flags(Candidate& c, const PinyinFlags& flags) {
  using F = CandidateFlag;
  set_flag(c, F::is_fuzzy, flags.is_fuzzy);
  set_flag(c, F::is_abbrev, flags.is_abbrev);
  set_flag(c, F::from_greedy_split, flags.from_greedy_split);
  set_flag(c, F::is_completion, flags.is_completion);
  set_flag(c, F::is_partial, flags.is_partial);
  set_flag(c, F::completion_trusted, flags.completion_trusted);
}

// A block is never resized. When blocks_ grows, only the owning pointers move and the characters
// stay put, which keeps earlier views valid.
std::string_view TextPool::keep(std::string_view text) {
  if (text.empty()) return {};
  // used_ never exceeds size_, so the subtraction cannot wrap. Only the last block is filled; room
  // left in earlier ones is given up.
  if (size_ - used_ < text.size()) {
    // Blocks of a few kilobytes: a query keeps a few hundred short texts.
    constexpr size_t kBlock = 8192;
    // A text longer than kBlock gets a block of exactly its size: 20000 bytes fill theirs, and the
    // next text opens another.
    size_ = std::max(kBlock, text.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

// The hash stays 0, meaning not worked out. A caller that wants the fields Gathered lacks must
// keep the full record and set `owned` to its index.
Gathered gathered_of(const Candidate& c, TextPool& pool) {
  Gathered g;
  g.text = pool.keep(c.text);
  g.code = pool.keep(c.code);
  g.weight = c.weight;
  g.entry_order = c.entry_order;
  g.syllable_mask = c.syllable_mask;
  g.consumed_len = c.consumed_len;
  g.tag = c.tag;
  g.flags = pinyin_flags(c);
  g.sentence = c.sentence;
  g.synthesized = c.synthesized;
  g.adjusted = c.adjusted;
  g.user_word = c.user_word;
  return g;
}

Candidate to_candidate(const Gathered& g, std::vector<Candidate>& owned) {
  Candidate c;
  write_candidate(g, owned, c);
  return c;
}

void write_candidate(const Gathered& g, std::vector<Candidate>& owned, Candidate& c) {
  if (g.owned != Gathered::kNotOwned) {
    // Moves the record out, so each owned entry can be written only once. Its text, code and
    // source stand; a changed g.text has no effect here.
    c = std::move(owned[g.owned]);
  } else {
    c.text.assign(g.text);
    c.code.assign(g.code);
    c.source = lexicon::CandidateSource::pinyin;
  }
  c.weight = g.weight;
  c.entry_order = g.entry_order;
  c.syllable_mask = g.syllable_mask;
  c.consumed_len = g.consumed_len;
  c.tag = g.tag;
  set_pinyin_flags(c, g.flags);
  c.sentence = g.sentence;
  c.synthesized = g.synthesized;
  c.adjusted = g.adjusted;
  c.user_word = g.user_word;
}

// Leaves consumed_len at 0, which add_greedy_candidate reads as never to be replaced. The returned
// reference lasts only until the vector next reallocates.
Gathered& append_word_candidate(std::vector<Gathered>& candidates, std::string_view input, std::string_view text,
                                std::string_view code, int32_t weight, uint32_t order, bool is_fuzzy,
                                bool is_completion, uint64_t syllable_mask, bool completion_trusted) {
  Gathered& c = candidates.emplace_back();
  // Compares raw bytes: for input "xian" the code "xi" is partial, while "xian" itself, or a fuzzy
  // code that is no prefix of the input, is not.
  const bool partial = !is_completion && code.size() < input.size() && input.starts_with(code);
  c.text = text;
  c.code = code;
  c.weight = weight;
  c.entry_order = static_cast<int32_t>(order);
  c.syllable_mask = syllable_mask;
  c.flags = {is_fuzzy, false, false, is_completion, partial, completion_trusted};
  return c;
}

void add_word_candidate(std::string_view input, std::vector<Gathered>& candidates, TextPool& pool,
                        std::string_view text, std::string_view code, int32_t weight, uint32_t order, bool is_fuzzy,
                        bool is_completion, uint64_t syllable_mask, bool completion_trusted) {
  // The first record of a text wins whatever the weights, so callers must add preferred sources
  // first. Checking before pool.keep spares the pool the texts of rejected words.
  if (text.empty() || std::any_of(candidates.begin(), candidates.end(), [&](const Gathered& c) { return c.text == text; })) {
    return;
  }
  append_word_candidate(candidates, input, pool.keep(text), pool.keep(code), weight, order, is_fuzzy, is_completion,
                        syllable_mask, completion_trusted);
}

void add_greedy_candidate(size_t input_len, size_t base_count, std::vector<Gathered>& candidates, TextPool& pool,
                          std::string_view text, std::string_view code, int32_t weight, uint32_t order,
                          uint64_t syllable_mask, bool is_completion, uint64_t consumed_len, bool is_fuzzy) {
  if (text.empty()) return;
  // Built on demand, so a word that is turned down copies nothing into the pool.
  const auto make = [&] {
    Gathered c;
    c.text = pool.keep(text);
    c.code = pool.keep(code);
    c.weight = weight;
    c.entry_order = static_cast<int32_t>(order);
    c.syllable_mask = syllable_mask;
    c.consumed_len = consumed_len;
    // Partial is judged by keys consumed, since the code is a full-pinyin reading and need not
    // resemble the typed keys: 4 of 6 consumed is partial.
    c.flags = {is_fuzzy, false, true, is_completion, !is_completion && consumed_len < input_len, false};
    return c;
  };
  auto same = std::find_if(candidates.begin(), candidates.end(), [&](const Gathered& x) { return x.text == text; });
  if (same != candidates.end()) {
    // Overwrites the whole record in its place, weight and flags included. Coming before the cap,
    // it still works when the list is full.
    if (same->consumed_len != 0 && same->consumed_len < consumed_len) *same = make();
    return;
  }
  // The first test keeps the unsigned subtraction from wrapping when the list is shorter than
  // base_count. With a base_count of 10, appending stops at 34 records.
  if (candidates.size() >= base_count && candidates.size() - base_count >= kMaxGreedyCandidates) return;
  candidates.push_back(make());
}

// Joins segments until they reach the code's length. For "xi", "an" the code "xian" needs two
// characters, so 先 fails and 西安 passes; "xia" ends inside a segment and is let through.
bool agrees_with_segments(const std::vector<std::string>& segments, const Gathered& candidate) {
  const std::string_view code = candidate.code;
  if (code.empty()) return true;
  std::string joined;
  for (size_t i = 0; i < segments.size(); ++i) {
    joined += segments[i];
    if (joined.size() > code.size()) return true;
    if (joined.size() == code.size() && joined == code) return decode_utf8(candidate.text).size() == i + 1;
  }
  return true;
}

namespace {

// The final order's keys folded into two words that compare as the keys do, with the position
// last so that equal keys keep their order: one plain sort then gives the stable order. The class
// keys are 0 or 1 and the weight an int32, so each fits its field.
struct PinyinOrderKey {
  // Bits 48 to 45 hold demotion, abbreviation, untrusted completion and partial; the inverted
  // weight lies below them, so no weight outranks a class.
  uint64_t high;
  uint64_t low;  // entry order, then position in the low 32 bits
  bool operator<(const PinyinOrderKey& o) const { return high != o.high ? high < o.high : low < o.low; }
};

PinyinOrderKey pinyin_order_key(const Gathered& c, uint32_t position) {
  // As pinyin_class_keys of the full record.
  const PinyinFlags& f = c.flags;
  const bool untrusted = f.is_completion && !f.completion_trusted;
  // A greedy word that consumed all the input and is no completion escapes demotion and competes
  // on weight.
  const bool demotion = f.from_greedy_split && (untrusted || f.is_partial);
  // Widened before negating, since -INT32_MIN does not fit an int32. Larger weights give smaller
  // values: 900 becomes 2^33 - 900 and sorts before 2^33 - 5.
  const auto weight = static_cast<uint64_t>(-static_cast<int64_t>(c.weight) + (int64_t{1} << 33));  // below 2^34
  // Shifts the signed range up to start at 0, so a negative entry order still sorts before 0 when
  // compared as unsigned.
  const auto order = static_cast<uint32_t>(static_cast<int64_t>(c.entry_order) + (int64_t{1} << 31));
  const auto bit = [](bool key, int at) { return static_cast<uint64_t>(key) << at; };
  return {bit(demotion, 48) | bit(f.is_abbrev, 47) | bit(untrusted, 46) | bit(f.is_partial, 45) | weight,
          (uint64_t{order} << 32) | position};
}

}  // namespace

std::vector<uint32_t> pinyin_best_order(const std::vector<Gathered>& candidates, size_t wanted_count) {
  std::vector<PinyinOrderKey> keys(candidates.size());
  for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = pinyin_order_key(candidates[i], i);
  // The position makes every key distinct, so nth_element cannot pick arbitrarily among ties. The
  // guard also keeps the iterator in range for the default SIZE_MAX.
  if (keys.size() > wanted_count) {
    std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(wanted_count), keys.end());
    keys.resize(wanted_count);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> order(keys.size());
  // The cast drops the entry order and leaves the position.
  for (size_t i = 0; i < keys.size(); ++i) order[i] = static_cast<uint32_t>(keys[i].low);
  return order;
}

// Copies records by position and replaces the list only at the end. Texts stay in their pool, and
// `owned` indexes remain right because that list is not reordered.
void sort_pinyin_candidates(std::vector<Gathered>& candidates, size_t wanted_count) {
  std::vector<Gathered> kept;
  for (const uint32_t at : pinyin_best_order(candidates, wanted_count)) kept.push_back(candidates[at]);
  candidates = std::move(kept);
}

}  // namespace kavelune::engine::pinyin
