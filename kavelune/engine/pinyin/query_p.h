// kavelune/engine/pinyin/query_p.h: the working values of one pinyin query, shared by its
// stages (words, sentences, double-pinyin keys). Private to the engine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/candidates.h"
#include "kavelune/engine/pinyin/mixed_abbrev.h"
#include "kavelune/engine/pinyin/pinyin_engine.h"
#include "kavelune/engine/pinyin/shuangpin_decode.h"
#include "kavelune/engine/pinyin/text_index.h"

namespace kavelune::engine::pinyin {

inline constexpr int32_t kAbbrevEntryOrder = 999999;

// Sentence, composed, capped and user-hit marks live in the record's own fields; the extra
// syllables of a completion where the engine interface keeps them (engine.h), so re-ranking reads
// what the query wrote.
using engine::extra_syllables;
using engine::set_extra_syllables;

struct PendingPrediction {
  std::string text;
  int32_t weight = 0;
  uint64_t mask = 0;
};

struct Query {
  const PinyinEngine& engine;
  size_t wanted_count = 0;
  std::string typed;  // as typed; for double pinyin without apostrophes, lowered
  std::string full;   // the pinyin without apostrophes
  std::vector<std::string> segments;
  std::string converted;
  bool explicit_split = false;
  std::vector<DecodedSyllable> records;  // explicit segmentation only
  bool tail_pending = false;
  bool complete = false;
  std::optional<DecodedKeys> keys;  // double pinyin only
  // What the stages gather, light records over `pool`; user words whole in `owned` beside them.
  std::vector<Gathered> candidates;
  TextPool pool;
  std::vector<Candidate> owned;
  std::vector<std::shared_ptr<const std::vector<DictEntry>>> held_entries;  // gathered records point into them
  std::optional<PendingPrediction> pending;
  std::optional<std::string> new_sentence_text;  // the converted part's sentence, when added anew
  bool abbrev_added = false;
  bool initials_searched = false;
  std::vector<MixedParse> parses;  // of the mixed search, when it ran
  bool predict = false;            // the tail prediction runs
  // The reachable-only lattice over the full pinyin, shared by the converted part's sentence
  // (its nodes up to the converted length are exactly those of a lattice over that part) and
  // the tail prediction; it comes from the engine and goes back to it when the query ends.
  std::optional<WordLattice> full_lattice;

  TextIndex<Gathered> texts;  // of `candidates`; reset by every change other than appending

  // Whether some candidate has this text (as slice_contains_str).
  bool listed(std::string_view text) { return texts.contains(candidates, text); }
  // Puts a candidate first.
  void insert_front(Gathered c) {
    candidates.insert(candidates.begin(), c);
    texts.reset();
  }
  // Appends a full record (a user word), kept whole.
  void append_owned(Candidate c) {
    Gathered& g = candidates.emplace_back(gathered_of(c, pool));
    g.owned = static_cast<uint32_t>(owned.size());
    owned.push_back(std::move(c));
  }
  size_t n() const { return segments.size(); }
  uint32_t t() const { return tail_pending ? 1 : 0; }
  const SyllableTrie& trie() const { return engine.syllables(); }
  const PinyinDict& dict() const { return engine.dict(); }
  const PinyinEngineOptions& options() const { return engine.options(); }
  // m = n + t, widened by the allowed extra syllables once it reaches the minimum.
  uint32_t completion_syllable_limit() const;
};

Gathered* find_text(std::vector<Gathered>& list, std::string_view text);
bool contains_text(const std::vector<Gathered>& list, std::string_view text);
std::string join(const std::vector<std::string>& parts, size_t count);
// Weight of a decoded path: 242154693 * e^(score / words), clamped to 1..INT32_MAX, 0 for NaN.
int32_t sentence_weight(double score, size_t words);
uint32_t saturating_add(uint32_t a, uint32_t b);

// Word stages.
void add_converted_words(Query& q);
void add_leading_words(Query& q);
void add_completions(Query& q);
void add_initials_abbrev(Query& q);
void add_mixed_abbrev(Query& q);
void add_user_words(Query& q);
void add_prefix_abbrev(Query& q);

// Sentence stages and the ranking rules that place sentences among words.
void add_converted_sentence(Query& q);
// Whether the tail prediction applies; with explicit segmentation that case ends the sentence
// stages instead.
bool tail_prediction_applies(const Query& q, bool predict);
void add_tail_prediction(Query& q);
void add_long_input_sentence(Query& q);
void rank_sentences(Query& q);
// The decoder's sentence over `code` (reachable-only lattice of all syllable edges).
DecodeResult decode_sentence(const PinyinEngine& engine, std::string_view code);

// Double-pinyin stages.
void filter_by_decoded_segments(Query& q);
void add_full_pinyin_reading(Query& q);

}  // namespace kavelune::engine::pinyin
