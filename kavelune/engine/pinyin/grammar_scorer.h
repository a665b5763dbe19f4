// kavelune/engine/pinyin/grammar_scorer.h: how well a word follows the text before it, from
// the n-gram grammar model.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/engine/pinyin/gram_key.h"
#include "kavelune/lexicon/gram_db.h"

namespace kavelune::engine::pinyin {

// The decoder's view of a scorer; implementations may be called from several threads at once.
class GrammarScorer {
 public:
  virtual ~GrammarScorer() = default;
  virtual double score(std::string_view context, std::string_view word, bool is_end) const = 0;
  // score() of every word after every context, `out[c * words.size() + w]`: the decoder asks for
  // a beam's contexts and the words that start from it together, so that an implementation can
  // overlap its reads of the model.
  virtual void score_grid(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                          bool is_end, std::span<double> out) const;
  // score_grid as the end of the input into `out`, and as not the end into `plain`: the words
  // that end the input on one key are scored again as not the end on the next. NaN in `plain`
  // where an implementation does not give that score on the way (the default gives none).
  virtual void score_grid_end(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                              std::span<double> out, std::span<double> plain) const;
  // No score() is below `low` or above `high`. The decoder leaves out the pairs whose best
  // possible score cannot reach a beam it already knows will fill; the default bounds nothing.
  struct Bounds {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
  };
  virtual Bounds bounds() const { return {}; }
  // No score() of `word` after any context is above this; never above bounds().high.
  virtual double word_high(std::string_view word, bool is_end) const {
    (void)word, (void)is_end;
    return bounds().high;
  }
};

class OctagramScorer final : public GrammarScorer {
 public:
  OctagramScorer(std::shared_ptr<const lexicon::GramDb> db, double weight);

  double score(std::string_view context, std::string_view word, bool is_end) const override;
  void score_grid(std::span<const std::string_view> contexts, std::span<const std::string_view> words, bool is_end,
                  std::span<double> out) const override;
  void score_grid_end(std::span<const std::string_view> contexts, std::span<const std::string_view> words,
                      std::span<double> out, std::span<double> plain) const override;
  Bounds bounds() const override { return bounds_; }
  // From the model's bounds file where it has one and the weight is positive.
  double word_high(std::string_view word, bool is_end) const override;

  double weight() const { return weight_; }
  // Tells this scorer's per-thread cache entries from those of any other scorer, including one
  // later built at the same address.
  uint64_t generation() const { return generation_; }

  static constexpr double base_penalty = 8.34;
  static constexpr uint64_t max_collocation = 4;
  static constexpr uint64_t min_collocation = 2;
  static constexpr double weak_penalty = 12.0;
  static constexpr double rear_penalty = 6.0;

 private:
  // score_grid, and the values as not the end into `plain` too where it is not empty.
  void grid(std::span<const std::string_view> contexts, std::span<const std::string_view> words, bool is_end,
            std::span<double> out, std::span<double> plain) const;

  std::shared_ptr<const lexicon::GramDb> db_;
  double weight_ = 0;
  uint64_t generation_ = 0;
  Bounds bounds_;
};

}  // namespace kavelune::engine::pinyin
