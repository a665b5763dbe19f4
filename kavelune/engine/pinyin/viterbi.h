// kavelune/engine/pinyin/viterbi.h: the best sentence over a word lattice, with the grammar
// model (a beam of seven states per position keyed by the last word) or without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/grammar_scorer.h"
#include "kavelune/engine/pinyin/lattice.h"

namespace kavelune::engine::pinyin {

inline constexpr std::string_view kViterbiLogTarget = "kavelune_engine::pinyin::viterbi";
inline constexpr size_t BEAM_WIDTH = 7;
inline constexpr uint64_t kDecodeReportEvery = 50;

struct DecodeStats {
  std::atomic<uint64_t> decodes{0};
  std::atomic<uint64_t> total_us{0};
  std::atomic<uint64_t> max_us{0};
  std::atomic<uint64_t> total_queries{0};
};

// The engine's scorer handle with the statistics of the decodes that used it.
struct ScorerSlot {
  std::shared_ptr<const GrammarScorer> scorer;
  std::shared_ptr<DecodeStats> stats = std::make_shared<DecodeStats>();
};

struct DecodeResult {
  std::vector<std::string> words;
  double score = 0;   // minus infinity when the end cannot be reached
  uint64_t mask = 0;  // 0 for inputs of 65 bytes or more
  friend bool operator==(const DecodeResult&, const DecodeResult&) = default;
};

// What a grammar decode leaves for the next one. Keys are typed and erased at the end of the
// input, so the next decode's lattice mostly starts with the same nodes; the beam at a position
// depends only on the nodes ending there and before, so those beams are taken over wherever the
// nodes are still the same, and only the positions after them are scored again. The end
// position's beam is kept apart, for a decode to the same end only: a word that ends the input
// is scored as such (a key that leaves the converted part as it was decodes it again). A memo
// serves the scorer it was first used with (the engine's, which lives as long as the memo);
// with any other scorer it starts afresh.
class DecodeMemo {
 public:
  DecodeMemo();
  DecodeMemo(DecodeMemo&&) noexcept;
  DecodeMemo& operator=(DecodeMemo&&) noexcept;
  ~DecodeMemo();

  // Positions whose beams the last decode left (the start included).
  size_t kept() const;

  struct Data;  // defined beside the decoder
  Data& data() { return *data_; }
  const Data& data() const { return *data_; }

 private:
  std::unique_ptr<Data> data_;
};

// With a memo, the beams it holds for positions whose nodes are unchanged are reused and the
// memo is updated for the next call; the result is the same as without it. A seed, the memo of
// another decode that may have run over the same nodes (to another end), lends its beams where
// it holds more unchanged positions than the memo, and is left as it was.
DecodeResult viterbi_decode(const ScorerSlot& slot, const WordLattice& lattice, uint32_t n,
                            DecodeMemo* memo = nullptr, const DecodeMemo* seed = nullptr);

}  // namespace kavelune::engine::pinyin
