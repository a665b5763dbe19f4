// kavelune/engine/pinyin/word_candidates.cpp: dictionary words of the pinyin query: the typed
// syllables, their leading syllables, completions, words typed by initials and the user's own
// words.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

#include "kavelune/engine/pinyin/query_p.h"

namespace kavelune::engine::pinyin {

namespace {

uint32_t popcount(uint64_t mask) { return static_cast<uint32_t>(std::popcount(mask)); }

uint32_t completion_lookup_limit(size_t wanted_count) {
  return static_cast<uint32_t>(std::clamp<size_t>(wanted_count, 30, 1000));
}

// The syllable count of an abbreviation find: its mask's, or its code's split; none when the
// split gives nothing or reaches offset 64.
std::optional<size_t> abbrev_syllable_count(const SyllableTrie& trie, const DictEntry& e) {
  if (e.syllable_mask != 0) return popcount(e.syllable_mask);
  const auto split = best_split(e.code, trie);
  if (split.empty()) return std::nullopt;
  size_t offset = 0;
  for (const auto& s : split) {
    if (offset >= 64) return std::nullopt;
    offset += s.size();
  }
  return split.size();
}

// Appends words as add_word_candidate does (a text already listed is not added again), for a
// run of words, with room made for the whole run first.
class WordRun {
 public:
  WordRun(Query& q, size_t words) : q_(q) {
    // Grown at least twofold: a query runs dozens of short runs, and reserving each one's exact
    // room would move the whole list every time.
    const size_t wanted = q.candidates.size() + words;
    if (wanted > q.candidates.capacity()) q.candidates.reserve(std::max(wanted, 2 * q.candidates.capacity()));
  }
  // The text and code are views that outlive the query (the dictionary's, or kept in its pool).
  // `hash` is the text's short_text_hash where the caller has it, else 0.
  bool append(std::string_view text, std::string_view code, int32_t weight, uint32_t order, bool fuzzy,
              bool completion, uint64_t mask, bool trusted, uint64_t hash = 0) {
    if (text.empty()) return false;
    if (hash == 0) hash = short_text_hash(text);
    if (q_.texts.contains(q_.candidates, text, hash)) return false;
    append_word_candidate(q_.candidates, q_.full, text, code, weight, order, fuzzy, completion, mask, trusted)
        .text_hash = hash;
    return true;
  }

 private:
  Query& q_;
};

// An abbreviation find joins the list as an abbreviation: last in its class, covering `consumed`
// bytes of the input. The callers have made sure that its text is new.
void append_abbrev_find(Query& q, std::string_view text, std::string_view code, int32_t weight, uint64_t mask,
                        uint64_t consumed, bool partial) {
  Gathered& c = append_word_candidate(q.candidates, q.full, q.pool.keep(text), q.pool.keep(code), weight,
                                      kAbbrevEntryOrder, false, false, mask, false);
  c.entry_order = kAbbrevEntryOrder;
  c.consumed_len = consumed;
  PinyinFlags f = pinyin_flags(c);
  f.is_abbrev = true;
  f.is_partial = f.is_partial || partial;
  set_pinyin_flags(c, f);
}

// Initials-index finds of `abbrev` whose syllable count is one per letter (or unknown).
void add_initials_finds(Query& q, std::string_view abbrev, size_t max_new, uint64_t consumed, bool partial,
                        size_t& added) {
  for (const auto& code : q.dict().lookup_abbrev(abbrev, 10)) {
    for (auto& e : q.dict().get(code)) {
      if (added >= max_new) return;
      const auto count = abbrev_syllable_count(q.trie(), e);
      if (count && *count != abbrev.size()) continue;
      if (e.text.empty() || q.listed(e.text)) continue;
      append_abbrev_find(q, e.text, code, e.weight, e.syllable_mask, consumed, partial);
      ++added;
    }
  }
}

bool matches_some_parse(const std::vector<std::string_view>& syllables, const std::vector<MixedParse>& parses,
                        std::string_view key) {
  return std::any_of(parses.begin(), parses.end(),
                     [&](const MixedParse& p) { return (key.empty() || p.key == key) && parse_matches(syllables, p); });
}

// Mixed full-and-initial finds: every parse key asked once, entries that fit a parse of it. A
// code that could fit none of the key's parses is passed over without reading its entries.
void add_mixed_finds(Query& q, const std::vector<MixedParse>& parses, size_t max_new, uint64_t consumed,
                     bool partial, size_t& added) {
  std::vector<std::string> keys;
  for (const auto& p : parses) keys.push_back(p.key);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::string_view> syllables;  // of the code in hand, its room kept from code to code
  for (const auto& key : keys) {
    const auto codes = q.engine.abbrev_codes_of(key);
    for (const std::string& code : *codes) {
      // The search stops at a code once enough were added.
      if (added >= max_new) return;
      if (code.empty() || std::none_of(parses.begin(), parses.end(), [&](const MixedParse& p) {
            return p.key == key && code_may_match(code, p);
          })) {
        continue;
      }
      // The entries of one code mostly share its mask, and the fit depends on nothing else.
      std::optional<uint64_t> known_mask;
      bool fits = false;
      q.dict().visit_exact(code, [&](std::string_view text, int32_t weight, uint32_t, uint64_t mask) {
        if (added >= max_new || (mask & 1) == 0) return;
        if (known_mask != mask) {
          known_mask = mask;
          fits = split_by_mask(code, mask, syllables) && matches_some_parse(syllables, parses, key);
        }
        if (!fits || text.empty() || q.listed(text)) return;
        append_abbrev_find(q, text, code, weight, mask, consumed, partial);
        ++added;
      });
    }
  }
}

// User abbreviations that spell `input` by initials or fit one of its parses.
void add_user_abbrev_finds(Query& q, std::string_view input, bool include_input, const std::vector<MixedParse>& parses,
                           size_t max_new, uint64_t consumed, bool partial, size_t& added) {
  for (auto& u : lookup_user_abbrev(*q.engine.user_dicts(), input, include_input, parses)) {
    if (added >= max_new) return;
    if (u.text.empty() || q.listed(u.text)) continue;
    bool accepted = initials_of(q.trie(), u.code, u.syllable_mask) == std::optional<std::string>(std::string(input));
    if (!accepted) {
      const auto syllables = split_by_mask(u.code, u.syllable_mask);
      accepted = syllables && matches_some_parse(*syllables, parses, {});
    }
    if (!accepted) continue;
    u.entry_order = kAbbrevEntryOrder;
    u.source = lexicon::CandidateSource::pinyin;
    u.consumed_len = consumed;
    set_pinyin_flags(u, {false, true, false, false, partial, false});
    q.append_owned(std::move(u));
    ++added;
  }
}

// Whether a completion's weight may follow a user word of the same text: close enough in
// syllables to what was typed.
bool user_completion_fits(const Query& q, uint64_t mask) {
  const uint32_t typed = static_cast<uint32_t>(q.n()) + q.t();
  if (mask == 0) return typed >= 3;
  if (typed < 2) return false;
  const uint32_t p = popcount(mask);
  const uint32_t extra = p > typed ? p - typed : 0;
  return extra <= q.options().max_extra_syllables;
}

// The words of exactly `code` (lookup_words_fuzzy's, in its order) appended under `code`, a view
// that outlives the query. The texts are the dictionary's.
void append_words_of(Query& q, std::string_view code, std::span<const std::string> syllables) {
  if (!q.options().fuzzy.any()) {
    // Exact hits only: read straight from the dictionary, without a list of hits between, as
    // WordRun::append would append them. Into an empty list, a text the dictionary's list says
    // is new to it (a non-zero hash) needs no look-up.
    const bool fresh = q.candidates.empty();
    const bool partial = code.size() < q.full.size() && std::string_view(q.full).starts_with(code);
    WordRun run(q, q.dict().cached_count(code));
    q.dict().visit_exact_direct(
        code, [&](std::string_view text, int32_t weight, uint32_t order, uint64_t mask, uint64_t hash) {
          if (text.empty()) return;
          if (!fresh || hash == 0) {
            if (hash == 0) hash = short_text_hash(text);
            if (q.texts.contains(q.candidates, text, hash)) return;
          }
          Gathered& c = q.candidates.emplace_back();
          c.text = text;
          c.code = code;
          c.weight = weight;
          c.entry_order = static_cast<int32_t>(order);
          c.syllable_mask = mask;
          c.text_hash = hash;
          c.flags.is_partial = partial;
        });
    return;
  }
  auto hits = lookup_words_fuzzy(q.dict(), q.options().fuzzy, code, syllables);
  WordRun run(q, hits.size());
  for (auto& hit : hits) run.append(hit.text, code, hit.weight, hit.order, hit.fuzzy, false, hit.mask, false);
}

}  // namespace

uint32_t Query::completion_syllable_limit() const {
  const uint32_t m = static_cast<uint32_t>(n()) + t();
  if (m >= options().min_syllables) return saturating_add(m, options().max_extra_syllables);
  return m;
}

void add_converted_words(Query& q) {
  if (q.converted.empty()) return;
  append_words_of(q, q.converted, q.segments);
}

void add_leading_words(Query& q) {
  if (q.n() < 2) return;
  const size_t last = std::min<size_t>(q.n(), 6);
  for (size_t k = 1; k < last; ++k) {
    const std::string joined = join(q.segments, k);
    if (joined == q.full) continue;
    append_words_of(q, q.pool.keep(joined), std::span<const std::string>(q.segments.data(), k));
  }
}

void add_completions(Query& q) {
  if (q.full.empty()) return;
  const uint32_t n = static_cast<uint32_t>(q.n());
  const uint32_t limit = completion_lookup_limit(q.wanted_count);
  const uint32_t max_syllables = q.completion_syllable_limit();
  // The list stays with the query: its records point into it.
  const std::vector<DictEntry>* found =
      q.held_entries.emplace_back(q.engine.completions_of(q.full, limit, max_syllables)).get();
  WordRun run(q, found->size());
  for (const auto& e : *found) {
    const uint32_t p = popcount(e.syllable_mask);
    const uint32_t extra = p > n ? p - n : 0;
    const bool trusted = e.weight > 0 && q.tail_pending && (extra < 2 || e.weight >= 100);
    int32_t weight = e.weight;
    if (p > n && weight >= 2) {
      // 0.5 to the power `extra`, exactly (extra is at most 64).
      const double scaled = std::round(std::ldexp(1.0, -static_cast<int>(extra)) * static_cast<double>(weight));
      weight = static_cast<int32_t>(std::clamp(scaled, 1.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
    }
    if (run.append(e.text, e.code, weight, e.order, false, true, e.syllable_mask, trusted)) {
      set_extra_syllables(q.candidates.back(), extra > q.t() ? extra - q.t() : 0);
    }
  }
}

void add_initials_abbrev(Query& q) {
  if (!looks_like_initials(q.typed, q.trie())) return;
  q.initials_searched = true;
  size_t added = 0;
  add_initials_finds(q, q.typed, SIZE_MAX, 0, false, added);
  if (added) q.abbrev_added = true;
}

void add_mixed_abbrev(Query& q) {
  q.parses = mixed_parses(q.typed, q.trie());
  size_t added = 0;
  add_mixed_finds(q, q.parses, SIZE_MAX, 0, false, added);
  if (added) q.abbrev_added = true;
}

void add_user_words(Query& q) {
  const auto& users = *q.engine.user_dicts();
  const auto limit = static_cast<uint32_t>(std::max<size_t>(q.wanted_count, 50));
  std::vector<Candidate> found = users.lookup(q.full, limit, lexicon::LookupMode::exact);
  if (q.n() >= 2) {
    const size_t last = std::min<size_t>(q.n(), 6);
    for (size_t k = 1; k < last; ++k) {
      const std::string joined = join(q.segments, k);
      if (joined == q.full) continue;
      for (auto& c : users.lookup(joined, limit, lexicon::LookupMode::exact)) found.push_back(std::move(c));
    }
  }
  for (auto& c : users.lookup(q.full, limit, lexicon::LookupMode::prefix)) found.push_back(std::move(c));

  std::optional<int32_t> cap;
  for (const auto& c : q.candidates) {
    const PinyinFlags f = pinyin_flags(c);
    if (f.is_fuzzy || (f.is_completion && !f.completion_trusted) || f.is_partial || c.code != q.converted) continue;
    if (!cap || c.weight > *cap) cap = c.weight;
  }
  if (cap && *cap != std::numeric_limits<int32_t>::min()) *cap -= 1;

  const uint32_t typed = static_cast<uint32_t>(q.n()) + q.t();
  for (auto& u : found) {
    if (u.text.empty()) continue;
    if (Gathered* c = find_text(q.candidates, u.text)) {
      if (pinyin_flags(*c).is_completion) {
        if (user_completion_fits(q, c->syllable_mask)) {
          c->weight = std::max(c->weight, u.weight);
          if (cap && c->weight > *cap) c->weight = *cap;
        }
      } else {
        c->weight = std::max(c->weight, u.weight);
      }
      c->user_word = true;
      continue;
    }
    const bool completion = u.prefix_match;
    PinyinFlags f;
    f.is_completion = completion;
    if (completion) {
      if (user_completion_fits(q, u.syllable_mask)) {
        f.completion_trusted = true;
        if (cap) u.weight = std::min(u.weight, *cap);
      }
      const uint32_t p = popcount(u.syllable_mask);
      set_extra_syllables(u, p > typed ? p - typed : 0);
    } else {
      f.is_partial = u.code.size() < q.full.size() && starts_with_either_u(q.full, u.code);
    }
    set_pinyin_flags(u, f);
    u.source = lexicon::CandidateSource::pinyin;
    q.append_owned(std::move(u));
  }

  size_t added = 0;
  add_user_abbrev_finds(q, q.typed, q.initials_searched, q.parses, SIZE_MAX, 0, false, added);
  if (added) q.abbrev_added = true;
}

void add_prefix_abbrev(Query& q) {
  // Syllables cut from the start of the input reach the same ends in every prefix, so one pass
  // tells for each prefix whether whole syllables cover it; that is what the best split of the
  // prefix would say (it covers up to the furthest end reached), without a split per prefix.
  const std::string_view typed = q.typed;
  std::vector<uint8_t> covered(typed.size() + 1, 0);
  covered[0] = 1;
  std::array<uint8_t, kMaxSyllableLength> lengths{};
  for (size_t c = 0; c < typed.size(); ++c) {
    if (!covered[c]) continue;
    const size_t count = syllable_lengths_at(q.trie(), typed, c, lengths);
    for (size_t i = 0; i < count; ++i) covered[c + lengths[i]] = 1;
  }
  // Prefixes up to this length consist of letters that begin some syllable.
  size_t initial_letters = 0;
  while (initial_letters < typed.size() && q.trie().child(SyllableTrie::kRoot, typed[initial_letters])) {
    ++initial_letters;
  }
  bool earlier = false;
  for (size_t p = q.typed.size() - 1; p >= 2; --p) {
    if ((static_cast<unsigned char>(q.typed[p]) & 0xC0) == 0x80) continue;
    const std::string_view prefix = std::string_view(q.typed).substr(0, p);
    constexpr size_t kPerPass = 6;
    size_t added = 0;
    // As looks_like_initials(prefix).
    const bool initials = p <= initial_letters && !covered[p];
    if (initials) add_initials_finds(q, prefix, kPerPass, p, true, added);
    std::vector<MixedParse> parses;
    if (!covered[p]) {
      parses = mixed_parses(prefix, q.trie());
      add_mixed_finds(q, parses, kPerPass, p, true, added);
    }
    if (q.engine.user_dicts()) add_user_abbrev_finds(q, prefix, initials, parses, kPerPass, p, true, added);
    if (added && earlier) break;
    earlier |= added > 0;
    if (p == 2) break;
  }
}

}  // namespace kavelune::engine::pinyin
