// tools/gram_writer/arpa_gram.h: turns a word trigram model in ARPA form into the collocation
// entries of a grammar model, for the pinyin engine's grammar scorer.
//
// What the scorer reads. For a word appended after a context (the last two words joined), the
// scorer walks every suffix of one to three characters of the context from the model's root,
// and from each node it reached lists the values stored along the word's first three characters.
// Keys are therefore plain character sequences "context suffix + word prefix", with no mark of
// where the context ends. The best of those values v (stored as v × 10000, never below 0) counts,
// and the word's grammar term is weight × (v − 8.34); a word that ends the input may instead take
// the value stored under "word$" less 6. The decoder adds that term to the lattice score of the
// word, which is about ln(dictionary weight / 242154693) plus a bonus for long words.
//
// What we want the sum to be. A word trigram model gives ln P(w | h) per word; split it into
// ln P(w), which the lattice score already stands in for through the dictionary weight, and the
// context's part ln(P(w | h) / P(w)). So the scorer term should be that ratio, plus a constant per
// word that is the same for every path (or, better, zero). Three things stand in the way:
//   - values cannot be negative, and a pair the model does not hold scores 0: the stored value
//     must be measured from the case of no collocation, which in a back-off model is the
//     context's back-off weight, P(w | h) = bow(h) · P(w). We store
//         value = ln(P(w | h) / (bow(h) · P(w)))
//     which is 0 for an unseen pair, positive for a pair the model found more often than its
//     back-off predicts, and left out where it is not positive;
//   - the context is characters, not words: a suffix s stands for every word h that ends with it.
//     The ratio for s is the average over those words, weighted by how often each occurs:
//         P(w | s) / P(w) = Σ π(h) · P(w | h) / P(w),  π(h) = P(h) / Σ P(h'),  h, h' ending in s
//     and, measured from the back-off weight of s, B(s) = Σ π(h) · bow(h), this is
//         value(s, w) = ln(1 + Σ over seen (h, w) of π(h) · (P(w | h) / P(w) − bow(h)) / B(s)).
//     A suffix that reaches into the word before the last (the last word shorter than three
//     characters) takes the trigram's value, ln(P(w | a b) / (bow(b) · P(w))), where it is larger;
//   - a word longer than three characters is keyed by its first three, shared by other words:
//     the key keeps the largest value of the words that share it.
// Scaled into the scorer's units: stored = scale · value + offset. With weight g, a word with a
// collocation gets g · (scale · value + offset − 8.34) and one without gets −8.34 g; so g · scale
// is how much one unit of ln P(w | h) / P(w) counts (1 for the model as trained), g · offset is
// what an unseen pair costs against a seen one (the back-off cost, about 1 to 2), and
// g · (offset − 8.34) is a cost per word that favours fewer, longer words when it is negative.
// The conversion's settings were chosen by measurement on the tune half of bench/data/sentences.tsv
// (tools/CMakeLists.txt): scale 2, offset 0, weight 0.55, so one unit of the
// ratio counts 1.1 and every word pays 4.6. Exact clauses rose from 41.8 % without the model to
// 52.3 %; every setting with 1 ≤ g · scale ≤ 1.4 and a cost per word of 2.5 to 4.6 lay within a
// point of that, while an offset (seen pairs cheaper than unseen ones by 1 to 2.5) cost one to
// five points, as did leaving out the trigrams (one point). Correcting each value by the
// difference between the word's lattice score and ln P(w) (so that the 49 favoured single
// characters lose their lead) cost two to ten points: the correction reaches only words with a
// collocation, and through the scorer's best-of-prefixes also words that merely share a prefix.
// The conversion is where training starts: the shipped model lays the values trained against the
// decoder (gram_trainer.h) over it, at the weight tuned for them (data/config.toml).
//
// The end marker: "w$" for a word of at most three characters holds
// scale · ln(P(</s> | w) / (bow(w) · P(</s>))) + offset + 6, so that after the scorer's rear
// penalty of 6 it is on the same scale as the collocations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::tools {

// The n-grams of an ARPA file, up to trigrams, words interned. Log values are base 10 as in the
// file; a missing back-off weight is 0.
struct ArpaModel {
  struct Unigram {
    std::string word;
    double logp = 0;
    double bow = 0;
  };
  struct Bigram {
    uint32_t h = 0, w = 0;
    double logp = 0;
  };
  struct Trigram {
    uint32_t a = 0, b = 0, w = 0;
    double logp = 0;
  };
  std::vector<Unigram> unigrams;
  std::vector<Bigram> bigrams;
  std::vector<Trigram> trigrams;
};

Result<ArpaModel> parse_arpa(std::string_view text);

struct CollocationOptions {
  double scale = 1;
  double offset = 0;
  double min_value = 0;  // values (before scaling) below this are left out
  // Where positive, an entry goes when P(context, word) times how much its value exceeds the
  // best of the entries read beside it (ln units) is below this: relative-entropy pruning.
  double min_loss = 0;
  bool trigrams = true;
  bool sentence_end = true;
};

// The model's keys (encoded as the scorer encodes them) with their stored values.
std::vector<std::pair<std::string, int32_t>> collocation_entries(const ArpaModel& model,
                                                                 const CollocationOptions& options);

// A rime pinyin dictionary ("text<TAB>syllables<TAB>weight" lines after a "..." header) of the
// words of a word list of libime's form ("word pin'yin", or "word<TAB>reading<TAB>log10 share
// of that reading" for characters with several), each weighted by its unigram as the lattice
// reads weights: weight = P(w) × 242154693 (the weight whose score is ln 1), times the reading's
// share, at least 1. Words the model does not know are left out.
std::string word_list_dictionary(const ArpaModel& model, std::string_view word_list, std::string_view name);

}  // namespace kavelune::tools
