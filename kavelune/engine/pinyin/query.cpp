// kavelune/engine/pinyin/query.cpp: the pinyin query, from the typed letters to the ranked
// candidates and the composition display.
#include <algorithm>
#include <bit>
#include <limits>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/query_p.h"

namespace kavelune::engine::pinyin {

// Turns one typed string into a ranked output record. The input is normalized and cut into
// syllables, then a single Query value passes through the word, sentence and abbreviation stages,
// which add to or edit its candidate list. Filters, sentence ranking, consumed lengths and the
// final selection follow in that order, because they read marks and weights the stages left
// behind. The text index over the candidates has to be reset after any change other than
// appending. Full records are written only for the candidates that are kept.
Gathered* find_text(std::vector<Gathered>& list, std::string_view text) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const Gathered& c) { return c.text == text; });
  return it == list.end() ? nullptr : &*it;
}

bool contains_text(const std::vector<Gathered>& list, std::string_view text) {
  return std::any_of(list.begin(), list.end(), [&](const Gathered& c) { return c.text == text; });
}

std::string join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t k = 0; k < count && k < parts.size(); ++k) out += parts[k];
  return out;
}

// The room left is compared instead of the sum, which would wrap: for a = 4294967290 and b = 10
// the room is 5, so the result is 4294967295.
uint32_t saturating_add(uint32_t a, uint32_t b) {
  return b > std::numeric_limits<uint32_t>::max() - a ? std::numeric_limits<uint32_t>::max() : a + b;
}

namespace {

constexpr int32_t kInitialBoost = 10000000;

std::string without_apostrophes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\'') out.push_back(c);
  }
  return out;
}

// Only A to Z are lowered and apostrophes vanish, so "Ni'Hk" becomes "nihk" and later key offsets
// count in this shortened string.
std::string prepared_keys(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c == '\'') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// Segments, converted part, tail and completeness of the query's pinyin.
void segment(Query& q) {
  // For double pinyin the segments come from the decoded keys. Completeness is judged in keys, not
  // letters, since one syllable's keys and its pinyin can differ in length.
  if (q.keys) {
    q.segments = leading_segments(*q.keys);
    q.converted = join(q.segments, q.segments.size());
    q.tail_pending = q.converted != q.full;
    q.complete = !q.keys->syllables.empty() && q.keys->syllables.back().key_end >= q.typed.size();
    return;
  }
  // The records stay beside the segments because consumed_for maps pinyin offsets back to typed
  // bytes through them.
  if (q.explicit_split) {
    q.records = split_explicit(q.typed, q.trie());
    for (const auto& r : q.records) q.segments.push_back(r.text);
  } else {
    q.segments = best_split(q.full, q.trie());
  }
  q.converted = join(q.segments, q.segments.size());
  q.tail_pending = q.converted != q.full;
  // Typed bytes include apostrophes: if "ni'hao" splits into ni and hao, 5 letters stand against 6
  // bytes, so complete stays false and the stages that test for it may run.
  q.complete = q.converted.size() >= q.typed.size();
}

// Bytes of the typed input that a candidate covering the first `l` pinyin letters consumes.
uint64_t consumed_for(const Query& q, size_t l) {
  if (q.keys) return keys_for_pinyin_length(*q.keys, l);
  if (!q.explicit_split) return l;
  if (l == 0) return 0;
  size_t at = 0;
  bool reached = false;
  for (const auto& r : q.records) {
    // The first record reaching l decides, so a length ending inside a segment consumes that whole
    // segment. With records ending at letters 2 and 5, l = 3 takes the key end of the second.
    if (r.pinyin_end >= l) {
      at = r.key_end;
      reached = true;
      break;
    }
  }
  // Past the last record the typed bytes are walked and apostrophes are not counted as letters.
  // For "ni'h" with one record for ni, l = 3 leaves one letter to find and ends at byte 4.
  if (!reached) {
    at = q.records.empty() ? 0 : q.records.back().key_end;
    size_t remaining = l - (q.records.empty() ? 0 : q.records.back().pinyin_end);
    while (remaining > 0 && at < q.typed.size()) {
      if (q.typed[at] != '\'') --remaining;
      ++at;
    }
  }
  while (at < q.typed.size() && q.typed[at] == '\'') ++at;
  // Apostrophes after the consumed part were taken along, so what remains begins with a letter or
  // is empty.
  return at;
}

// Greedy-split candidates, and abbreviations that already carry a length, keep it. Others consume
// their code's length when the code leads the pinyin, and otherwise the whole pinyin, as when a
// completion's code runs past what was typed.
void set_consumed_lengths(Query& q) {
  for (auto& c : q.candidates) {
    const PinyinFlags f = pinyin_flags(c);
    if (f.from_greedy_split || (f.is_abbrev && c.consumed_len != 0)) continue;
    // A user word keeps the spelling of its ü it was stored under, which may not be the one typed.
    const bool leading = !c.code.empty() && starts_with_either_u(q.full, c.code);
    c.consumed_len = consumed_for(q, leading ? c.code.size() : q.full.size());
  }
}

std::string composition_display(const Query& q, const Candidate* first, const CompositionParts& parts,
                                const std::string& key_display, const std::string& preedit_abbrev) {
  if (q.keys) {
    if (first && pinyin_flags(*first).is_abbrev && !preedit_abbrev.empty()) return preedit_abbrev;
    return key_display;
  }
  if (q.explicit_split) return parts.display;
  if (first && first->syllable_mask != 0) {
    // Mask bits are offsets into the candidate's code, so the mask is applied only where that code
    // equals the text being shown.
    if (first->code == q.converted) return display_with_mask(q.converted, first->syllable_mask, parts.tail);
    if (first->sentence && first->code == q.typed) return display_with_mask(q.typed, first->syllable_mask, {});
  }
  if (first) {
    if (auto mixed = mixed_display(q.trie(), *first, q.typed)) return *mixed;
  }
  return parts.display;
}

}  // namespace

// A value in predict_tail overrides the option for this call. With whole_input_only, partial
// candidates are dropped before wanted_count is applied, so they take none of the wanted places.
ConvertOutput PinyinEngine::query(std::string_view input, size_t wanted_count, bool whole_input_only,
                                  std::optional<bool> predict_tail) const {
  ConvertOutput out;
  if (input.empty()) return out;

  Query q{*this};
  q.wanted_count = wanted_count;
  // Room for what a query usually gathers, so that the word runs do not move the list again
  // and again while it grows.
  q.candidates.reserve(192);
  if (layout_) {
    q.typed = prepared_keys(input);
    q.keys = decode_keys(*layout_, q.typed);
    q.full = q.keys->plain;
  } else {
    q.typed = std::string(input);
    q.full = without_apostrophes(input);
    // The two strings differ only by apostrophes, so unequal lengths mean a marked boundary:
    // "xi'an" has 5 bytes but 4 letters.
    q.explicit_split = q.full.size() != q.typed.size();
  }
  // Apostrophes alone: nothing to convert.
  if (q.full.empty()) {
    if (!layout_) out.input = out.preedit = composition_parts(syllables_, input).display;
    out.is_empty = true;
    return out;
  }
  segment(q);

  add_converted_words(q);
  if (options_.smart_compose) {
    const bool tail = tail_prediction_applies(q, predict_tail.value_or(options_.predict_tail));
    // Must be set before the converted part's sentence is added, since that stage reads it when
    // choosing the shared lattice.
    q.predict = tail && !q.explicit_split;
    add_converted_sentence(q);
    if (q.predict) add_tail_prediction(q);
    if (!(tail && q.explicit_split) && options_.abbrev_enabled) add_long_input_sentence(q);
    // The long-input stage may still read this lattice, so it is handed back only after that
    // stage. The reset clears the moved-from value.
    if (q.full_lattice) {
      keep_sentence_lattice(q.full, std::move(*q.full_lattice));
      q.full_lattice.reset();
    }
  }
  add_leading_words(q);
  add_completions(q);
  if (options_.abbrev_enabled) {
    add_initials_abbrev(q);
    if (!q.complete) add_mixed_abbrev(q);
  }
  if (user_dicts_) add_user_words(q);
  if (options_.abbrev_enabled && q.typed.size() >= 3 && !q.abbrev_added && !q.complete) add_prefix_abbrev(q);

  if (q.explicit_split) {
    std::erase_if(q.candidates, [&](const Gathered& c) { return !agrees_with_segments(q.segments, c); });
    q.texts.reset();
  }
  // A completion with more syllables than the limit goes. A mask of 0 gives no count to judge by,
  // so such a completion stays.
  const uint32_t limit = q.completion_syllable_limit();
  std::erase_if(q.candidates, [&](const Gathered& c) {
    if (!pinyin_flags(c).is_completion) return false;
    const uint64_t mask = syllable_mask_of(c.code, c.syllable_mask, syllables_);
    return mask != 0 && static_cast<uint32_t>(std::popcount(mask)) > limit;
  });
  q.texts.reset();
  if (q.segments.empty()) {
    for (auto& c : q.candidates) {
      if (decode_utf8(c.text).size() != 1) continue;
      // The sum is capped to avoid overflow: weights from 2137483647 upward become 2147483647.
      c.weight = c.weight >= std::numeric_limits<int32_t>::max() - kInitialBoost ? std::numeric_limits<int32_t>::max()
                                                                                  : c.weight + kInitialBoost;
    }
  }
  // Sentences are placed relative to the words still listed, so the filters and the boost have to
  // come first.
  rank_sentences(q);
  if (q.keys) {
    filter_by_decoded_segments(q);
    if (options_.allow_full_pinyin) add_full_pinyin_reading(q);
  }
  set_consumed_lengths(q);
  if (whole_input_only) {
    // Both sides in bytes of the typed input.
    const uint64_t typed_bytes = q.typed.size();
    // A consumed length of 0 is not treated as partial, and such a candidate stays.
    std::erase_if(q.candidates,
                  [&](const Gathered& c) { return c.consumed_len != 0 && c.consumed_len < typed_bytes; });
  }
  // Full records only for what is kept.
  const std::vector<uint32_t> order = pinyin_best_order(q.candidates, wanted_count);
  std::vector<Candidate> best(order.size());
  for (size_t i = 0; i < order.size(); ++i) write_candidate(q.candidates[order[i]], q.owned, best[i]);

  const std::string& pinyin_text = q.keys ? q.full : q.typed;
  CompositionParts parts = composition_parts(syllables_, pinyin_text);
  std::string keys_shown;
  if (q.keys) {
    keys_shown = key_display(*q.keys, q.typed);
    for (const auto& c : best) {
      if (!pinyin_flags(c).from_greedy_split) continue;
      std::string greedy = split_for_display(syllables_, q.typed).display;
      if (greedy != keys_shown) out.preedit_greedy = std::move(greedy);
      break;
    }
    for (const auto& c : best) {
      if (auto mixed = mixed_display(syllables_, c, q.typed)) {
        out.preedit_abbrev = std::move(*mixed);
        break;
      }
    }
    if (q.complete) out.plain_input = q.full;
  }
  // Reads the tail in parts, so it has to run before the moves below empty it.
  out.input = composition_display(q, best.empty() ? nullptr : &best.front(), parts, keys_shown, out.preedit_abbrev);
  out.preedit = q.keys ? keys_shown : out.input;
  out.segments = std::move(parts.syllables);
  out.tail = std::move(parts.tail);
  out.has_tail = !out.tail.empty();
  out.candidates = std::move(best);
  out.is_empty = out.candidates.empty();
  return out;
}

}  // namespace kavelune::engine::pinyin
