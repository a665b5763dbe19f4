// kavelune/engine/pinyin/viterbi.cpp
#include "kavelune/engine/pinyin/viterbi.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <span>

#include "kavelune/base/log.h"

namespace kavelune::engine::pinyin {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr uint32_t kNone = UINT32_MAX;

}  // namespace

// A beam state. Words are lattice nodes (their text in the lattice's pool), so no state owns a
// string; `prev_node` is the node of the word before the last.
struct State {
  uint32_t last_node = kNone;
  uint32_t prev_node = kNone;
  double score = 0;
  uint32_t prev_pos = 0;
  uint64_t mask = 0;
};

struct Beam {
  std::array<State, BEAM_WIDTH + 1> states;
  uint32_t count = 0;
};

// The beams of positions 0 .. beams.size() - 1, and the nodes they were computed from: those
// ending at each of these positions, in lattice order, with their texts.
struct DecodeMemo::Data {
  const GrammarScorer* scorer = nullptr;
  std::vector<Beam> beams;
  std::vector<LatticeNode> nodes;   // text_offset into `texts`
  std::vector<uint32_t> end_begin;  // nodes ending at p: [end_begin[p], end_begin[p + 1])
  std::vector<uint64_t> stamps;     // the lattice's stamp of each p of end_begin, for a check without comparing
  std::string texts;
  // The beam of the last decode's end, `end_at` (0: none), and the nodes ending there.
  uint32_t end_at = 0;
  Beam end_beam;
  std::vector<LatticeNode> end_nodes;  // text_offset into `end_texts`
  std::string end_texts;
  uint64_t end_stamp = 0;
  // The scores as not the end of the pairs scored there, by node and state (NaN: not asked).
  std::vector<double> end_plain;
};

DecodeMemo::DecodeMemo() : data_(std::make_unique<Data>()) {}
DecodeMemo::DecodeMemo(DecodeMemo&&) noexcept = default;
DecodeMemo& DecodeMemo::operator=(DecodeMemo&&) noexcept = default;
DecodeMemo::~DecodeMemo() = default;
size_t DecodeMemo::kept() const { return data_ ? data_->beams.size() : 0; }

namespace {

class Decoder {
 public:
  Decoder(const WordLattice& lattice, uint32_t n) : lattice_(lattice), n_(n) {}

  std::string_view word(uint32_t node) const {
    return node == kNone ? std::string_view{} : lattice_.text(lattice_.nodes()[node]);
  }
  uint32_t index_of(const LatticeNode& node) const { return static_cast<uint32_t>(&node - lattice_.nodes().data()); }
  size_t node_count(uint32_t n) const {
    size_t total = 0;
    for (uint32_t p = 0; p <= n; ++p) total += lattice_.ending_at(p).size();
    return total;
  }

  DecodeResult grammar(const GrammarScorer& scorer, uint64_t& queries, DecodeMemo* memo, const DecodeMemo* seed) {
    std::vector<Beam> beams;
    uint32_t own = 0;  // positions the memo's own nodes vouch for
    if (memo) {
      DecodeMemo::Data& kept = memo->data();
      own = reusable(kept, scorer);
      if (own > 0) beams = std::move(kept.beams);
    }
    uint32_t verified = own;
    uint32_t lent_own = 0;  // positions the seed's nodes vouch for
    if (seed) {
      const DecodeMemo::Data& lent = seed->data();
      lent_own = reusable(lent, scorer);
      if (lent_own > verified) {
        beams.assign(lent.beams.begin(), lent.beams.begin() + lent_own);
        verified = lent_own;
      }
    }
    uint32_t first = std::max<uint32_t>(verified, 1);
    beams.resize(n_ + 1);
    for (uint32_t o = first; o <= n_; ++o) beams[o].count = 0;
    if (memo && own == n_ && same_end(memo->data())) {
      beams[n_] = memo->data().end_beam;
      first = n_ + 1;
    }
    // The position the memo's decode (or the seed's) ended at, scored again here as not the end:
    // where its nodes and every beam before it are the same, the scores as not the end that
    // decode kept stand for the pairs it asked. The tail's decode passes the end the converted
    // part's decode of the same key stopped at.
    uint32_t plain_at = kNone;
    const std::vector<double>* plain_kept = nullptr;
    const auto take_plain = [&](const DecodeMemo::Data& kept, uint32_t vouched) {
      if (plain_kept || kept.end_at != vouched || vouched != first || vouched >= n_) return;
      if (kept.end_plain.size() != kept.end_nodes.size() * BEAM_WIDTH || !same_nodes_at(kept, vouched)) return;
      plain_at = vouched;
      plain_kept = &kept.end_plain;
    };
    if (memo) take_plain(memo->data(), own);
    if (seed) take_plain(seed->data(), lent_own);
    scored_end_ = first <= n_;
    beams[0].states[0] = State{};
    beams[0].count = 1;
    // The contexts of the states of the beam the current nodes start from: nodes of one end
    // come grouped by start, so they are joined once per group, not once per node, and the
    // group's words are scored after all of its contexts in one grid.
    std::array<std::string, BEAM_WIDTH + 1> contexts;
    std::array<std::string_view, BEAM_WIDTH + 1> context_views;
    uint32_t contexts_of = kNone;
    std::vector<std::string_view> words;
    std::vector<double> scores;
    std::vector<double> plain_scores;
    const GrammarScorer::Bounds bounds = scorer.bounds();
    const bool bounded = std::isfinite(bounds.low) && std::isfinite(bounds.high);
    std::vector<uint32_t> reach_of;  // per node of the group: the states it is offered after
    std::vector<uint32_t> asked;     // the group's nodes whose words are scored
    for (uint32_t o = first; o <= n_; ++o) {
      Beam& here = beams[o];
      const auto ending = lattice_.ending_at(o);
      const double floor = bounded ? full_beam_floor(beams, o, bounds.low) : kMinusInfinity;
      if (o == n_) end_plain_.assign(ending.size() * BEAM_WIDTH, std::numeric_limits<double>::quiet_NaN());
      for (size_t begin = 0; begin < ending.size();) {
        const uint32_t start = ending[begin].start;
        size_t end = begin + 1;
        while (end < ending.size() && ending[end].start == start) ++end;
        const auto group = ending.subspan(begin, end - begin);
        begin = end;
        if (start >= o) continue;
        const Beam& from = beams[start];
        if (contexts_of != start) {
          contexts_of = start;
          for (uint32_t t = 0; t < from.count; ++t) {
            const State& st = from.states[t];
            contexts[t].clear();
            if (st.last_node != kNone) {
              contexts[t].append(word(st.prev_node));
              contexts[t].append(word(st.last_node));
            }
            context_views[t] = contexts[t];
          }
        }
        // A candidate whose best possible total (with the highest score its word can get) is
        // below the floor could not stay in the beam (see full_beam_floor): its score is not
        // asked for, nor is it offered. The states are best first, so each node is offered
        // after a leading run of them.
        reach_of.assign(group.size(), from.count);
        asked.clear();
        words.clear();
        uint32_t contexts_asked = 0;
        for (size_t i = 0; i < group.size(); ++i) {
          if (bounded && floor != kMinusInfinity) {
            // No word scores above the scorer's own bound: a node that misses the floor after
            // the best state even with it is out without asking for the word's bound.
            if (from.count == 0 || from.states[0].score + group[i].score + bounds.high < floor) continue;
            const double high = scorer.word_high(lattice_.text(group[i]), o == n_);
            uint32_t t = 0;
            while (t < from.count && from.states[t].score + group[i].score + high >= floor) ++t;
            reach_of[i] = t;
          }
          if (reach_of[i] == 0) continue;
          contexts_asked = std::max(contexts_asked, reach_of[i]);
          asked.push_back(static_cast<uint32_t>(i));
          words.push_back(lattice_.text(group[i]));
        }
        if (asked.empty()) continue;
        scores.resize(contexts_asked * words.size());
        const auto group_at = static_cast<size_t>(group.data() - ending.data());
        if (o != plain_at || !kept_plain(*plain_kept, group_at, asked, reach_of, scores)) {
          const auto grid_contexts = std::span(context_views).first(contexts_asked);
          if (o == n_) {
            plain_scores.resize(scores.size());
            scorer.score_grid_end(grid_contexts, words, scores, plain_scores);
            for (size_t a = 0; a < asked.size(); ++a) {
              for (uint32_t t = 0; t < contexts_asked; ++t) {
                end_plain_[(group_at + asked[a]) * BEAM_WIDTH + t] = plain_scores[t * asked.size() + a];
              }
            }
          } else {
            scorer.score_grid(grid_contexts, words, false, scores);
          }
          queries += contexts_asked * words.size();
        }
        for (size_t a = 0; a < asked.size(); ++a) {
          const LatticeNode& node = group[asked[a]];
          const uint32_t node_index = index_of(node);
          for (uint32_t t = 0; t < reach_of[asked[a]]; ++t) {
            const State& st = from.states[t];
            const double total = st.score + node.score + scores[t * words.size() + a];
            offer(here, State{node_index, st.last_node, total, node.start, node.mask}, words[a]);
          }
        }
      }
    }
    DecodeResult result = backtrack(beams);
    if (memo) {
      // Where the seed lent more beams than the memo's own nodes vouch for, the seed's copies of
      // those nodes are taken whole, not copied again node by node from the lattice.
      uint32_t vouched = own;
      if (seed && lent_own > own) {
        take_nodes(memo->data(), seed->data(), lent_own, scorer);
        vouched = lent_own;
      }
      keep(memo->data(), scorer, std::move(beams), vouched);
    }
    return result;
  }

  // A score no lower than the last of the beam at `o` once all of its nodes are offered, where
  // the lowest totals possible already fill it: seven words, each with a total of at least this
  // floor from the best state before it (with the scorer's lowest score). A candidate below
  // the floor can never be in that beam, and leaving it out changes nothing else: it could only
  // have pushed out, or stood in for, states as low as itself, and whether a better candidate
  // is taken, and where, depends only on the states above it. Minus infinity when fewer than
  // seven words end there.
  double full_beam_floor(const std::vector<Beam>& beams, uint32_t o, double low) {
    floors_.clear();
    for (const LatticeNode& node : lattice_.ending_at(o)) {
      if (node.start >= o || beams[node.start].count == 0) continue;
      floors_.push_back({beams[node.start].states[0].score + node.score + low, &node});
    }
    if (floors_.size() < BEAM_WIDTH) return kMinusInfinity;
    // Hundreds of words may end here, and seven texts are wanted: the best fourteen are picked
    // out and ordered first, the rest only where repeated texts use those up. The floor is the
    // same whatever the order of equal totals.
    const auto higher = [](const auto& a, const auto& b) { return a.first > b.first; };
    size_t ordered = std::min(floors_.size(), 2 * BEAM_WIDTH);
    std::nth_element(floors_.begin(), floors_.begin() + static_cast<std::ptrdiff_t>(ordered - 1), floors_.end(),
                     higher);
    std::sort(floors_.begin(), floors_.begin() + static_cast<std::ptrdiff_t>(ordered), higher);
    std::array<std::string_view, BEAM_WIDTH> seen;
    size_t distinct = 0;
    for (size_t i = 0; i < floors_.size(); ++i) {
      if (i == ordered) {
        std::sort(floors_.begin() + static_cast<std::ptrdiff_t>(ordered), floors_.end(), higher);
        ordered = floors_.size();
      }
      const auto& [total, node] = floors_[i];
      const std::string_view text = lattice_.text(*node);
      if (std::any_of(seen.begin(), seen.begin() + distinct, [&](std::string_view s) { return same_text(s, text); })) {
        continue;
      }
      seen[distinct++] = text;
      if (distinct == BEAM_WIDTH) return total;
    }
    return kMinusInfinity;
  }

  DecodeResult backtrack(const std::vector<Beam>& beams) const {
    DecodeResult result;
    result.score = beams[n_].count > 0 ? beams[n_].states[0].score : kMinusInfinity;
    uint32_t p = n_;
    while (p > 0 && beams[p].count == 0) --p;
    if (p == 0) return result;
    const State* st = &beams[p].states[0];
    while (true) {
      result.words.insert(result.words.begin(), std::string(word(st->last_node)));
      if (n_ < 65) result.mask |= st->mask << st->prev_pos;
      const uint32_t pos = st->prev_pos;
      const std::string_view prev = word(st->prev_node);
      if (pos == 0 || prev.empty() || beams[pos].count == 0) break;
      const State* found = nullptr;
      for (uint32_t i = 0; i < beams[pos].count; ++i) {
        if (same_text(word(beams[pos].states[i].last_node), prev)) {
          found = &beams[pos].states[i];
          break;
        }
      }
      if (!found) break;
      st = found;
    }
    return result;
  }

  // The positions from the start whose nodes are those the kept beams were computed from, short
  // of the end: their beams stand.
  uint32_t reusable(const DecodeMemo::Data& kept, const GrammarScorer& scorer) const {
    if (kept.scorer != &scorer || kept.beams.empty() || kept.end_begin.size() != kept.beams.size() + 1) return 0;
    const uint32_t limit = std::min<uint32_t>(static_cast<uint32_t>(kept.beams.size()), n_);
    uint32_t p = 0;
    for (; p < limit; ++p) {
      // Equal stamps vouch for equal nodes (WordLattice::stamp).
      if (p < kept.stamps.size() && kept.stamps[p] == lattice_.stamp(p)) continue;
      const auto now = lattice_.ending_at(p);
      const uint32_t begin = kept.end_begin[p];
      if (now.size() != kept.end_begin[p + 1] - begin) break;
      bool same = true;
      for (size_t i = 0; i < now.size() && same; ++i) same = same_node(now[i], kept.nodes[begin + i], kept.texts);
      if (!same) break;
    }
    return p;
  }

  // Whether the kept end beam was decoded to this end from the nodes that end there now (the
  // positions before it are checked by `reusable`).
  bool same_end(const DecodeMemo::Data& kept) const {
    if (kept.end_at != n_) return false;
    if (kept.end_stamp == lattice_.stamp(n_)) return true;
    const auto now = lattice_.ending_at(n_);
    if (now.size() != kept.end_nodes.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
      if (!same_node(now[i], kept.end_nodes[i], kept.end_texts)) return false;
    }
    return true;
  }

  // Whether the nodes ending at `p` are those that ended the kept decode there.
  bool same_nodes_at(const DecodeMemo::Data& kept, uint32_t p) const {
    if (kept.end_at != p) return false;
    if (kept.end_stamp != 0 && kept.end_stamp == lattice_.stamp(p)) return true;
    const auto now = lattice_.ending_at(p);
    if (now.size() != kept.end_nodes.size()) return false;
    for (size_t i = 0; i < now.size(); ++i) {
      if (!same_node(now[i], kept.end_nodes[i], kept.end_texts)) return false;
    }
    return true;
  }

  // The scores of a group's pairs from the kept scores as not the end, by node (its place among
  // the nodes ending there, from `group_at`) and state; false where one was not kept.
  static bool kept_plain(const std::vector<double>& plain, size_t group_at, const std::vector<uint32_t>& asked,
                         const std::vector<uint32_t>& reach_of, std::vector<double>& scores) {
    for (size_t a = 0; a < asked.size(); ++a) {
      for (uint32_t t = 0; t < reach_of[asked[a]]; ++t) {
        const double value = plain[(group_at + asked[a]) * BEAM_WIDTH + t];
        if (std::isnan(value)) return false;
        scores[t * asked.size() + a] = value;
      }
    }
    return true;
  }

  bool same_node(const LatticeNode& a, const LatticeNode& b, std::string_view kept_texts) const {
    return a.start == b.start && a.end == b.end && a.mask == b.mask && a.score == b.score &&
           same_text(lattice_.text(a), kept_texts.substr(b.text_offset, b.text_length));
  }

  // The kept nodes of the first `count` positions of `from`, which are those of this lattice
  // (`reusable`), as the nodes `to` holds for them.
  static void take_nodes(DecodeMemo::Data& to, const DecodeMemo::Data& from, uint32_t count,
                         const GrammarScorer& scorer) {
    const uint32_t nodes = from.end_begin[count];
    to.scorer = &scorer;
    to.end_begin.assign(from.end_begin.begin(), from.end_begin.begin() + count + 1);
    to.nodes.assign(from.nodes.begin(), from.nodes.begin() + nodes);
    const size_t texts = nodes == 0 ? 0 : from.nodes[nodes - 1].text_offset + from.nodes[nodes - 1].text_length;
    to.texts.assign(from.texts, 0, texts);
  }

  // Keeps the beams before the end position and the nodes they came from; the nodes of the
  // first `verified` positions are already there. The end beam is kept apart with its nodes.
  void keep(DecodeMemo::Data& kept, const GrammarScorer& scorer, std::vector<Beam> beams, uint32_t verified) const {
    if (kept.scorer != &scorer || kept.end_begin.empty()) verified = 0;
    verified = std::min<uint32_t>({verified, n_, static_cast<uint32_t>(kept.end_begin.size() - 1)});
    kept.scorer = &scorer;
    // Where the end beam was taken over, the kept scores are still those of its nodes.
    if (scored_end_) kept.end_plain = std::move(end_plain_);
    kept.end_at = n_;
    kept.end_beam = beams[n_];
    kept.end_nodes.clear();
    kept.end_texts.clear();
    kept.end_stamp = lattice_.stamp(n_);
    for (const LatticeNode& node : lattice_.ending_at(n_)) {
      LatticeNode copy = node;
      copy.text_offset = static_cast<uint32_t>(kept.end_texts.size());
      kept.end_texts.append(lattice_.text(node));
      kept.end_nodes.push_back(copy);
    }
    beams.resize(n_);
    kept.beams = std::move(beams);
    if (verified == 0) {
      kept.nodes.clear();
      kept.end_begin.assign(1, 0);
    } else {
      kept.nodes.resize(kept.end_begin[verified]);
      kept.end_begin.resize(verified + 1);
    }
    kept.texts.resize(kept.nodes.empty() ? 0 : kept.nodes.back().text_offset + kept.nodes.back().text_length);
    for (uint32_t p = verified; p < n_; ++p) {
      for (const LatticeNode& node : lattice_.ending_at(p)) {
        LatticeNode copy = node;
        copy.text_offset = static_cast<uint32_t>(kept.texts.size());
        kept.texts.append(lattice_.text(node));
        kept.nodes.push_back(copy);
      }
      kept.end_begin.push_back(static_cast<uint32_t>(kept.nodes.size()));
    }
    // The kept nodes are now those of this lattice at every position.
    kept.stamps.resize(n_);
    for (uint32_t p = 0; p < n_; ++p) kept.stamps[p] = lattice_.stamp(p);
  }

  DecodeResult plain() {
    struct Best {
      uint32_t node = kNone;
      double score = kMinusInfinity;
      uint32_t prev = 0;
      uint64_t mask = 0;
    };
    std::vector<Best> best(n_ + 1);
    best[0].score = 0;
    for (uint32_t i = 1; i <= n_; ++i) {
      for (const LatticeNode& node : lattice_.ending_at(i)) {
        if (node.start >= i || best[node.start].score == kMinusInfinity) continue;
        const double total = best[node.start].score + node.score;
        if (best[i].score < total) best[i] = {index_of(node), total, node.start, node.mask};
      }
    }
    DecodeResult result;
    result.score = best[n_].score;
    uint32_t p = n_;
    while (p > 0 && best[p].score == kMinusInfinity) --p;
    while (p > 0) {
      result.words.insert(result.words.begin(), std::string(word(best[p].node)));
      if (n_ < 65) result.mask |= best[p].mask << best[p].prev;
      p = best[p].prev;
    }
    return result;
  }

 private:
  // Keeps the beam sorted by score, best first, later arrivals after earlier ones of the same
  // score, and one state per last word. Runs for every lattice node and state before it, so it
  // shifts in place instead of sorting (a stable sort takes a heap buffer on every call).
  void offer(Beam& beam, const State& candidate, std::string_view text) {
    auto& states = beam.states;
    // Most candidates of a long input fall short of a full beam: no state, the one of the same
    // word included, is worse than its last.
    if (beam.count == BEAM_WIDTH && candidate.score <= states[beam.count - 1].score) return;
    uint32_t same = 0;
    while (same < beam.count && !same_text(word(states[same].last_node), text)) ++same;
    if (same < beam.count) {
      if (candidate.score <= states[same].score) return;
      std::move(states.begin() + same + 1, states.begin() + beam.count, states.begin() + same);
      --beam.count;
    }
    uint32_t pos = 0;
    while (pos < beam.count && states[pos].score >= candidate.score) ++pos;
    std::move_backward(states.begin() + pos, states.begin() + beam.count, states.begin() + beam.count + 1);
    states[pos] = candidate;
    if (++beam.count > BEAM_WIDTH) beam.count = BEAM_WIDTH;
  }

  // Word texts are mostly one to four characters: compared in line, not through memcmp.
  static bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  const WordLattice& lattice_;
  uint32_t n_;
  std::vector<std::pair<double, const LatticeNode*>> floors_;
  // The scores as not the end of the pairs scored at the end position, by node and state (NaN
  // for pairs not asked), and whether this decode scored that position.
  std::vector<double> end_plain_;
  bool scored_end_ = false;
};

void report(const ScorerSlot& slot, uint64_t us, uint64_t queries) {
  DecodeStats& stats = *slot.stats;
  stats.total_us.fetch_add(us);
  stats.total_queries.fetch_add(queries);
  uint64_t seen = stats.max_us.load();
  while (us > seen && !stats.max_us.compare_exchange_weak(seen, us)) {
  }
  const uint64_t decodes = stats.decodes.fetch_add(1) + 1;
  if (decodes % kDecodeReportEvery != 0) return;
  const uint64_t total_us = stats.total_us.exchange(0);
  const uint64_t total_queries = stats.total_queries.exchange(0);
  const uint64_t max_us = stats.max_us.exchange(0);
  stats.decodes.store(0);
  log::info(kViterbiLogTarget, "语法模型解码性能（近 {} 次） decodes={} avg_us={} max_us={} avg_queries={}",
            kDecodeReportEvery, kDecodeReportEvery, total_us / kDecodeReportEvery, max_us,
            total_queries / kDecodeReportEvery);
}

}  // namespace

DecodeResult viterbi_decode(const ScorerSlot& slot, const WordLattice& lattice, uint32_t n, DecodeMemo* memo,
                            const DecodeMemo* seed) {
  if (n == 0) return {};
  const bool grammar = slot.scorer != nullptr;
  const bool debug = log::enabled(log::Level::debug, kViterbiLogTarget);
  const bool timed = grammar || debug;
  const auto started = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};

  Decoder decoder(lattice, n);
  uint64_t queries = 0;
  DecodeResult result = grammar ? decoder.grammar(*slot.scorer, queries, memo, seed) : decoder.plain();

  if (timed) {
    const auto us = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count());
    if (debug) {
      log::debug(kViterbiLogTarget, "viterbi 解码 grammar={} input_len={} nodes={} queries={} words={} us={}", grammar,
                 n, decoder.node_count(std::min(n, lattice.len())), queries, result.words.size(), us);
    }
    if (grammar && slot.stats) report(slot, us, queries);
  }
  return result;
}

}  // namespace kavelune::engine::pinyin
