// kavelune/engine/pinyin/lattice.h: the word lattice, every dictionary word that covers the
// letters between two syllable boundaries, scored on the natural-log scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/fuzzy.h"
#include "kavelune/engine/pinyin/pinyin_dict.h"
#include "kavelune/engine/pinyin/segment_graph.h"

namespace kavelune::engine::pinyin {

inline constexpr double WEIGHT_SCALE = 242154693.0;
inline constexpr double kNoWeightScore = -19.998234487734905;  // ln(0.5 / WEIGHT_SCALE)
// Per syllable read as the second half of a split one (the an of xi an where xian is one). At
// 0.35 a path through a split won whenever it let the word before the split be longer (侵袭 澳
// over 侵晓 for qinxiao); at 5 a split reading must be some 150 times the more frequent, or known
// to the grammar, which the reading of the clauses of every kind of text the sentence sets hold
// agrees with (chosen on their tune halves, the test halves and the held-out manuals no worse).
inline constexpr double kAmbiguityPenalty = 5.0;

// The base score of a word of two or more characters with `split_halves` pairs of syllables that
// could be typed as one (xi+an where xian is one, ju+e where jue is): scored as a word of its
// characters less those pairs, so that the split's extra characters earn no longer word's length
// bonus and spare it no single character's penalty. 绝 and 巨额 for "jue", 先 and 西安 for "xian",
// are then weighed by their weights and the grammar, as words of one syllable. `base` (the
// word_base_score) is returned for a word without such halves.
double split_word_score(int32_t weight, std::string_view text, uint32_t split_halves, double base);
inline constexpr double kFuzzyPenalty = 0.6931471805599453;  // ln 2 per unit of fuzzy cost
inline constexpr double kInitialsPenalty = 1.2;
inline constexpr uint32_t kLatticeWidth = 10;

// One word placed in the lattice. Its text lives in the lattice's pool; its typed syllables are
// the letters input[start, end) cut at the mask's bits (see WordLattice::syllables).
struct LatticeNode {
  uint32_t text_offset = 0;
  uint32_t text_length = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint64_t mask = 0;  // bit k: a syllable starts k bytes after `start`
  double score = 0;
};

// Flat storage: nodes grouped by end position, within one end in the order they were added.
class WordLattice {
 public:
  explicit WordLattice(uint32_t len = 0) : len_(len), end_begin_(len + 2, 0), stamps_(len + 1, 0) {}

  uint32_t len() const { return len_; }
  std::span<const LatticeNode> ending_at(uint32_t end) const {
    if (end > len_) return {};
    return {nodes_.data() + end_begin_[end], nodes_.data() + end_begin_[end + 1]};
  }
  // A mark of the nodes ending at `end`: 0 only while there are none, and the same non-zero mark in
  // two lattices (a copy, or a later state of one) only while those nodes are the same. Every
  // change of them takes a mark no lattice had before, so a decoder may take equal marks for
  // equal nodes without comparing them.
  uint64_t stamp(uint32_t end) const { return end < stamps_.size() ? stamps_[end] : 0; }
  std::span<const LatticeNode> nodes() const { return nodes_; }
  size_t size() const { return nodes_.size(); }
  std::string_view text(const LatticeNode& node) const {
    return std::string_view(pool_).substr(node.text_offset, node.text_length);
  }
  // The typed syllables of a node over the input the lattice was built from.
  static std::vector<std::string> syllables(const LatticeNode& node, std::string_view input);

  // Builders: stage nodes, then group them by end (stable, so each end keeps the order of
  // addition after the nodes it already held).
  void stage(std::string_view text, uint32_t start, uint32_t end, uint64_t mask, double score);
  std::span<const LatticeNode> staged() const { return staged_; }
  void commit();

  // Keeps the nodes that end at or before `keep_end` and makes the lattice `new_len` letters
  // long, as the start of a lattice over an input that shares the first `keep_end` letters.
  void truncate(uint32_t keep_end, uint32_t new_len);
  // The node count now, and the removal of every node added since: only nodes ending at the
  // last position may have been added, as those sit after all others.
  struct Mark {
    size_t nodes = 0;
    size_t pool = 0;
  };
  Mark mark() const { return {nodes_.size(), pool_.size()}; }
  void remove_since(Mark mark);

 private:
  uint32_t len_ = 0;
  std::string pool_;
  std::vector<LatticeNode> nodes_;
  std::vector<uint32_t> end_begin_;
  std::vector<LatticeNode> staged_;
  std::vector<uint64_t> stamps_;  // by end position, see stamp()
  size_t live_text_ = 0;          // pool bytes of the nodes held
};

// Pieces of `code` cut at ascending offsets; a piece ending before its start or past the end is
// skipped.
std::vector<std::string> split_at_offsets(std::string_view code, std::span<const uint32_t> offsets);

WordLattice build_lattice(uint32_t max_syllables, std::string_view input, const SegmentGraph& graph,
                          const PinyinDict& dict, const FuzzySwitches& switches, bool reachable_only);
// What build_lattice gives over `input`, starting from `earlier`: a lattice build_lattice gave
// with the same settings over an input whose first `shared` letters are those of `input`. The
// nodes ending within those letters depend on nothing after them, so they are kept and only the
// spans ending later are looked up: a key typed at the end costs one new end, not a new lattice.
// `reachable_words`, where given, is what build_lattice gave with the same settings over the same
// input from reachable starts only: the words of those starts are taken from it, not looked up
// again (a lattice of every start holds exactly those and the words of the other starts).
WordLattice extend_lattice(WordLattice earlier, uint32_t shared, uint32_t max_syllables, std::string_view input,
                           const SegmentGraph& graph, const PinyinDict& dict, const FuzzySwitches& switches,
                           bool reachable_only, const WordLattice* reachable_words = nullptr);

// The words a run of initials may stand for: the entries of the codes filed under it in the
// abbreviation index (at most eight codes, best first) that have one syllable per letter, in that
// order, with their word_base_score.
struct InitialsWord {
  std::string text;
  double base = 0;
};
std::vector<InitialsWord> initials_words(std::string_view abbrev, const PinyinDict& dict);
// initials_words of a run, or the same list kept from an earlier call.
using InitialsWords = std::function<std::shared_ptr<const std::vector<InitialsWord>>(std::string_view abbrev)>;

// Adds words typed as initials (one letter per syllable) from the abbreviation index, through
// `words` where given, for the runs that end past `from_end`: a lattice grown from one that had
// them keeps those ending earlier.
void add_initials_nodes(std::string_view input, const PinyinDict& dict, WordLattice& lattice,
                        const InitialsWords& words = {}, uint32_t from_end = 0);

}  // namespace kavelune::engine::pinyin
