// kavelune/engine/pinyin/sentence_candidates.cpp: sentences of the grammar-scored decoder in the
// pinyin query, and the rules that place them among dictionary words.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/query_p.h"

namespace kavelune::engine::pinyin {

namespace {

// Adds decoded sentences to the query's candidates, then fits their weights among those of the
// words. Each adding stage decodes a best path through a word lattice, gives up on an empty or
// non-finite result, and joins the path's words into one text, so that no text already listed is
// added again. A tail prediction over a single segment is only held as pending, and the ranking
// decides on it once the word stages have supplied weights to compare. The lattice over the full
// pinyin is built on first need and shared between stages.
constexpr double kLnWeightScale = 19.305087307174958;
// The second term is ln 2, so in log terms a guessed tail counts as if its weight were divided by
// 2e^6.
constexpr double kTailPenalty = 6.0 + 0.6931471805599453;
constexpr double kMinMeanCharScore = -8.0;

std::string joined_words(const DecodeResult& path) {
  std::string out;
  for (const auto& w : path.words) out += w;
  return out;
}

// Text and code go through the query's pool because the record is a light one and callers pass
// local strings.
Gathered sentence_candidate(Query& q, std::string_view text, std::string_view code, int32_t weight, uint64_t mask) {
  Gathered c;
  c.text = q.pool.keep(text);
  c.code = q.pool.keep(code);
  c.weight = weight;
  c.syllable_mask = mask;
  c.sentence = true;
  c.synthesized = true;
  return c;
}

// Confirmation can raise a weight but not lower it.
void confirm_sentence(Gathered& c, int32_t weight) {
  c.weight = std::max(c.weight, weight);
  PinyinFlags f = pinyin_flags(c);
  f.is_partial = false;
  set_pinyin_flags(c, f);
  c.sentence = true;
}

// Bit k marks a syllable starting at letter k: segments ni and hao set bits 0 and 2, giving 5. A
// start at 64 or later does not fit, and the whole mask becomes 0 instead of a cut-off one.
uint64_t segment_starts(const Query& q) {
  uint64_t mask = 0;
  size_t start = 0;
  for (const auto& s : q.segments) {
    if (start >= q.converted.size()) break;
    if (start >= 64) return 0;
    mask |= uint64_t{1} << start;
    start += s.size();
  }
  return mask;
}

uint32_t len32(std::string_view s) { return static_cast<uint32_t>(s.size()); }

WordLattice& full_lattice(Query& q) {
  if (!q.full_lattice) q.full_lattice = q.engine.sentence_lattice(q.full);
  return *q.full_lattice;
}

}  // namespace

// The score is averaged per word, so longer sentences are not pushed down by their length alone:
// -4 over 2 words gives e^-2 of the scale, about 32.8 million. NaN is caught first because
// clamping would not remove it before the integer conversion. Callers rule out zero words.
int32_t sentence_weight(double score, size_t words) {
  const double value = std::exp(score / static_cast<double>(words) + kLnWeightScale);
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, 1.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

DecodeResult decode_sentence(const PinyinEngine& engine, std::string_view code) {
  const auto graph = graph_from_input(code, engine.syllables());
  const auto lattice = build_lattice(engine.options().lattice_width, code, graph, engine.dict(),
                                     engine.options().fuzzy, true);
  return viterbi_decode(engine.decoder(), lattice, len32(code));
}

void add_converted_sentence(Query& q) {
  if (q.n() < 2) return;
  DecodeResult path;
  // The chain graph has only the edges of the given segments, so syllables cannot cross a boundary
  // the user typed.
  if (q.explicit_split) {
    std::vector<uint32_t> lengths;
    for (const auto& s : q.segments) {
      if (!s.empty()) lengths.push_back(len32(s));
    }
    const auto graph = chain_graph(lengths);
    const auto lattice = build_lattice(q.options().lattice_width, q.converted, graph, q.dict(), q.options().fuzzy, true);
    path = viterbi_decode(q.engine.decoder(), lattice, len32(q.converted));
  } else if (q.predict || q.full.starts_with(q.converted)) {
    // Decoding stops at the converted length, although the lattice covers the letters after it as
    // well.
    path = q.engine.decode_grown(PinyinEngine::GrownDecode::converted, full_lattice(q), len32(q.converted));
  } else {
    path = decode_sentence(q.engine, q.converted);
  }
  if (path.words.empty() || !std::isfinite(path.score)) return;
  std::string text = joined_words(path);
  if (text.empty()) return;
  const int32_t w = sentence_weight(path.score, path.words.size());
  if (Gathered* c = find_text(q.candidates, text)) {
    confirm_sentence(*c, w);
    return;
  }
  q.new_sentence_text = text;
  // A path without a mask falls back to the segment starts.
  const uint64_t mask = path.mask != 0 ? path.mask : segment_starts(q);
  q.insert_front(sentence_candidate(q, text, q.converted, w, mask));
}

bool tail_prediction_applies(const Query& q, bool predict) {
  return predict && q.n() >= 1 && q.converted.size() < q.full.size();
}

void add_tail_prediction(Query& q) {
  WordLattice& lattice = full_lattice(q);
  const std::string_view tail = std::string_view(q.full).substr(q.converted.size());
  const bool letters = std::all_of(tail.begin(), tail.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const uint32_t start = len32(q.converted);
  const uint32_t end = len32(q.full);
  // The tail's guesses are this query's own: the lattice goes back to the engine without them.
  const WordLattice::Mark before_tail = lattice.mark();
  if (letters) {
    std::vector<std::string> staged_texts;
    std::vector<DictEntry> uncached;
    const std::vector<DictEntry>* found = q.engine.tail_completions(tail);
    // A null result means the engine offers no list for this tail, so the dictionary is asked
    // directly. The vector is declared outside this block because found points to it in the loop
    // below.
    if (!found) {
      uncached = q.dict().lookup_prefix(tail, 12, 1);
      found = &uncached;
    }
    for (const auto& e : *found) {
      if (decode_utf8(e.text).size() != 1) continue;
      const auto held = lattice.ending_at(end);
      if (std::any_of(held.begin(), held.end(),
                      [&](const LatticeNode& n) { return n.start == start && lattice.text(n) == e.text; })) {
        continue;
      }
      // A text listed under several codes is placed once.
      if (std::find(staged_texts.begin(), staged_texts.end(), e.text) != staged_texts.end()) continue;
      staged_texts.push_back(e.text);
      // A weight below 1 gives no usable logarithm, so a fixed score stands in for it.
      const double base = e.weight >= 1 ? std::log(static_cast<double>(e.weight) / WEIGHT_SCALE) : kNoWeightScore;
      lattice.stage(e.text, start, end, 1, base - kTailPenalty);
    }
    lattice.commit();
  }
  const DecodeResult path = q.engine.decode_grown(PinyinEngine::GrownDecode::tail, lattice, end);
  // Done before the early returns, so the guesses leave the lattice on every way out.
  lattice.remove_since(before_tail);
  if (path.words.empty() || !std::isfinite(path.score)) return;
  std::string text = joined_words(path);
  if (text.empty()) return;
  const int32_t w = sentence_weight(path.score, path.words.size());
  // With one segment the guess is not listed yet; rank_sentences weighs it against the completions
  // first.
  if (q.n() < 2) {
    q.pending = PendingPrediction{std::move(text), w, path.mask};
    return;
  }
  if (Gathered* c = find_text(q.candidates, text)) {
    confirm_sentence(*c, w);
    return;
  }
  q.insert_front(sentence_candidate(q, text, q.full, w, path.mask));
}

void add_long_input_sentence(Query& q) {
  // At least two letters must lie beyond the converted part: with 3 converted letters, 4 typed
  // ones stop here and 5 go on.
  if (q.keys || q.explicit_split || q.typed.size() < 4 || q.typed.size() < q.converted.size() + 2) return;
  // Every start, reachable or not, since words typed by initials may begin anywhere; the
  // engine keeps the lattice for the next key. The reachable starts' words are those of the
  // sentence lattice over the same letters, where the query has it.
  const WordLattice* sentence = q.full_lattice && q.full == q.typed ? &*q.full_lattice : nullptr;
  WordLattice lattice = q.engine.initials_lattice(q.typed, sentence);
  const DecodeResult path = q.engine.decode_grown(PinyinEngine::GrownDecode::long_input, lattice, len32(q.typed));
  // Handed back before the result is checked, so the lattice is kept even when no sentence comes
  // of it.
  q.engine.keep_initials_lattice(q.typed, std::move(lattice));
  if (path.words.size() < 2 || !std::isfinite(path.score)) return;
  std::string text = joined_words(path);
  if (text.empty()) return;
  const double chars = static_cast<double>(std::max<size_t>(decode_utf8(text).size(), 1));
  // The mean is per character, not per word: for 5 characters a score of -45 gives -9 and is
  // refused, while -40 gives -8 and passes.
  if (path.score / chars < kMinMeanCharScore) return;
  // Unlike the other two stages, this one leaves a listed text exactly as it is.
  if (contains_text(q.candidates, text)) return;
  q.insert_front(sentence_candidate(q, text, q.typed, sentence_weight(path.score, path.words.size()), path.mask));
}

void rank_sentences(Query& q) {
  // Sentences (and fuzzy words the decoder confirmed) sit just below the heaviest exact word.
  std::vector<std::string> texts;
  if (q.new_sentence_text) texts.push_back(*q.new_sentence_text);
  for (const auto& c : q.candidates) {
    if (c.sentence && pinyin_flags(c).is_fuzzy && std::find(texts.begin(), texts.end(), c.text) == texts.end()) {
      texts.emplace_back(c.text);
    }
  }
  for (const auto& text : texts) {
    std::optional<int32_t> best;
    for (const auto& c : q.candidates) {
      const PinyinFlags f = pinyin_flags(c);
      // Only exact, whole words for the converted part serve as the measure, and the sentence is
      // not measured against itself.
      if (c.text == text || f.is_fuzzy || f.is_completion || f.is_partial || c.code != q.converted) continue;
      if (!best || c.weight > *best) best = c.weight;
    }
    if (!best) continue;
    if (Gathered* c = find_text(q.candidates, text)) {
      // The weight is assigned, not capped, so it may rise as well as fall: with the best word at
      // 500 the sentence gets 499. The lowest integer is left out because subtracting from it
      // would overflow.
      if (*best != std::numeric_limits<int32_t>::min()) c->weight = *best - 1;
      c->adjusted = true;
    }
  }

  // Sentences give way to a strong completion of the unfinished syllable.
  bool place_pending = q.pending.has_value();
  if (q.tail_pending) {
    std::optional<int32_t> strongest;
    for (const auto& c : q.candidates) {
      const PinyinFlags f = pinyin_flags(c);
      if (!f.is_completion || f.is_fuzzy || c.weight < 50) continue;
      // Only a completion with exactly one syllable more than the segments counts: with 2
      // segments, its mask must have 3 bits.
      if (static_cast<size_t>(std::popcount(c.syllable_mask)) != q.n() + 1) continue;
      if (!strongest || c.weight > *strongest) strongest = c.weight;
    }
    if (strongest) {
      // The strongest weight is at least 50 here, so the subtraction cannot overflow. At 1200,
      // sentences above 1199 come down to 1199.
      const int32_t below = *strongest - 1;
      for (auto& c : q.candidates) {
        if (c.sentence && c.weight > below) {
          c.weight = below;
          c.adjusted = true;
        }
      }
      // Against a strong completion the pending guess needs the higher weight, and the completion
      // must be under 2500: 1500 against 1200 is placed, 3000 against 2600 is not. Without such a
      // completion it is placed regardless.
      place_pending = place_pending && *strongest < 2500 && q.pending->weight > *strongest;
    }
  }
  if (!place_pending) return;
  PendingPrediction& p = *q.pending;
  if (Gathered* c = find_text(q.candidates, p.text)) {
    c->weight = std::max(c->weight, p.weight);
    c->sentence = true;
    PinyinFlags f = pinyin_flags(*c);
    f.completion_trusted = true;
    f.is_partial = false;
    set_pinyin_flags(*c, f);
    return;
  }
  // Comes after the lowering above, so the guess keeps its own weight.
  q.insert_front(sentence_candidate(q, p.text, q.full, p.weight, p.mask));
}

}  // namespace kavelune::engine::pinyin
