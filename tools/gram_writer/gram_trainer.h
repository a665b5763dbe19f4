// tools/gram_writer/gram_trainer.h: fits the stored values of a grammar model to a corpus of
// clauses by decoding them with the pinyin engine's own decoder and scorer.
//
// Why train rather than convert. The scorer does not add up n-gram probabilities: for a word
// after a context it takes the best of the values stored under "context suffix + word prefix"
// (one to three characters of context, up to three of the word), or the word's end marker, and
// adds weight × (best − 8.34) to the word's lattice score. A model converted from word trigrams
// (arpa_gram.h) puts each probability ratio under its key, but the best-of rule, the shared keys
// of long words and the lattice scores beside it mean that the converted values are not the ones
// under which the decoder picks the right sentence most often. So the values are treated as the
// parameters of the decoder's score and fitted to clauses whose right text is known.
//
// The method: an averaged structured perceptron over the decoder's search. For each clause the
// decoder gives its sentence over the clause's lattice (the same lattice, word scores, beam and
// scorer as the engine's main sentence). When that differs from the clause, the best path that
// spells the clause (the same decode over the lattice's nodes that fit the clause) is the right
// one. Each path is a list of scored pairs (context, word, end of input); pairs both paths share
// cancel. The score of a pair depends on one stored value, the one that won the best-of (its
// "active" key); so that value is the pair's feature:
//   - a pair of the wrong path lowers its active value by the step (never below 0, which is
//     where an absent key stands: only positive values count);
//   - a pair of the right path raises the value of its own collocation, the key "last word (its
//     last three characters at most) + word prefix", by the step; when another key is active
//     for it, the own key is first lifted to the active value, so the raise always shows in the
//     score and it reaches this context alone, not every context that shares a shorter suffix.
//     The own keys the right paths need are added to the model (value 0, which the scorer cannot
//     tell from no key) before training.
// The step is in stored units (value × 10000) and counts weight × step in the decoder's score.
// Averaging (the mean of the values over every clause visited, computed lazily) keeps the last
// updates from deciding everything and is the usual remedy for the perceptron's oscillation.
// Values are changed in the model file the scorer maps, so decoding always reads exactly what
// will ship; a new scorer after each change empties its per-thread value memo.
//
// What it gave (tools/train-grammar-model, bench/sentence_compare): from the converted model at
// weight 0.55, 34,424 catalogue clauses (none of the sentence set), step 1, four epochs. The
// training clauses the decoder got right rose from 55 % to 72 %; on the tune half of the sentence
// set exact clauses rose from 55.4 % to 65.1 %, and to 66.6 % with the weight then tuned to 0.62
// (0.5: 64.2 %, 0.6: 66.2 %, 0.65: 66.0 %, 0.7: 65.8 %). A run on 2,000 clauses gained only
// 0.4 points there: the gain comes from the corpus's breadth. The values that changed are about
// 38,000 (30,000 of them own collocations added), kept as text in data/grammar.
// Pruned (kv_gram_writer --min-loss) to 3.2 MB of the conversion's 41.6 MB, the trained values
// alone scored 64.3 % on that tune half; with the 19,000 values the right paths read unchanged
// (keep_read) beside them 66.8 %, as well as the whole model; and a second round of 2 epochs at
// the shipped weight, from the pruned model with all of these in place, 67.4 %. That choice did
// not carry over to other kinds of text: the shipped model is the whole conversion with three
// rounds over clauses of five kinds (tools/train-grammar-model, tools/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/engine/pinyin/pinyin_engine.h"

namespace kavelune::tools {

using GramEntries = std::vector<std::pair<std::string, int32_t>>;

// Every key of a model file with its value, keys as the scorer encodes them, in key order.
Result<GramEntries> read_gram_entries(const std::filesystem::path& model);

// The text a key was encoded from (kavelune::engine::pinyin::encode_gram_key); bytes that do not
// form an encoded character give an empty result.
std::string decode_gram_key(std::string_view key);

struct TrainingClause {
  std::string text;
  std::string keys;  // the pinyin letters as typed, no separators
};

// Lines "clause<TAB>syllables<TAB>half" (tools/sentence_set); the syllables run together.
std::vector<TrainingClause> parse_clauses(std::string_view text);

struct TrainOptions {
  size_t epochs = 4;
  int32_t step = 10000;  // stored units
  uint64_t seed = 1;     // of the order the clauses are visited in, shuffled each epoch
  std::function<void(const std::string&)> progress;  // one line per epoch
  // Also returns, unchanged, every value the right paths of the clauses read with the trained
  // values (their active keys): laid over a model pruned of them, they bring back what the
  // decoder needs on text like the corpus's.
  bool keep_read = false;
  // A clause of at least `long_chars` characters is visited `long_visits` times an epoch. Users
  // type long clauses whole, and there the decoder errs most (a wrong word in any of its places
  // fails the clause), while the texts hold many more short clauses than long ones.
  size_t long_chars = 14;
  size_t long_visits = 1;
};

struct TrainReport {
  size_t clauses = 0;
  size_t reachable = 0;        // clauses whose text the lattice can spell at all
  size_t right_before = 0;     // decoded right with the starting values
  size_t right_after = 0;      // with the trained (averaged) values
  size_t added_keys = 0;       // own collocations added for the right paths
  size_t changed_keys = 0;     // entries whose trained value differs from the starting one
  size_t read_keys = 0;        // with keep_read: unchanged values the right paths read
};

// Trains the values of `start` (a model file) on `clauses` with `engine`'s lattice and decoder
// at grammar weight `weight`. `work` is the model file the decoder reads while training (it is
// replaced); it is left holding the trained values. Returns the entries whose values differ from
// `start`'s (keys added for the right paths included), and with keep_read those the right paths
// read, in key order.
Result<GramEntries> train_values(const engine::pinyin::PinyinEngine& engine, double weight,
                                 const std::filesystem::path& start, const std::filesystem::path& work,
                                 std::span<const TrainingClause> clauses, const TrainOptions& options,
                                 TrainReport& report);

// The trained values as a text file, "key text<TAB>value" lines (keys decoded to text), and back.
std::string format_trained_values(const GramEntries& entries);
Result<GramEntries> parse_trained_values(std::string_view text);

// `entries` with `trained` laid over them: a key in both takes the trained value, a trained key
// that is new is added; in key order.
GramEntries apply_trained_values(GramEntries entries, const GramEntries& trained);

// `entries` without the values the scorer can never take: a key of one character (a context
// always has one, so a word's value is read one character or more past it), a key no split into
// context suffix and word prefix of at most three characters each can read, and a key every
// split of which is dominated, that is, wherever it is read, a key of a shorter or equal context
// suffix and shorter or equal word prefix is read too with a value at least as large (the
// scorer keeps the best). End markers ("word$") stay. The scorer's results are the same with
// and without them; the model gets smaller, and its walks touch fewer distinct pages.
GramEntries prune_unread_entries(GramEntries entries);

}  // namespace kavelune::tools
