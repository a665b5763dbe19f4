// kavelune/engine/pinyin/segment_graph.h: the syllable graph over the byte positions of an
// input: an edge i -> j says that letters i..j read as one syllable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kavelune/engine/pinyin/syllable.h"

namespace kavelune::engine::pinyin {

// Lists per position are stored flat: the list of position p is items[begin[p] .. begin[p+1]).
struct PositionLists {
  std::vector<uint32_t> begin;  // len + 2 offsets
  std::vector<uint32_t> items;

  std::span<const uint32_t> at(size_t p) const {
    return {items.data() + begin[p], items.data() + begin[p + 1]};
  }
};

struct SegmentGraph {
  PositionLists next;            // end positions of the syllables starting at p, ascending
  std::vector<uint8_t> reachable;  // p can be reached from 0
  PositionLists overlaps;        // l in overlaps[f]: edges j->f, f->l and j->l exist
  uint32_t len = 0;

  bool has_edge(uint32_t from, uint32_t to) const;
};

SegmentGraph graph_from_edges(const SyllableEdges& edges);
// The graph of the syllables of `input` straight from the trie (what graph_from_edges gives for
// build_syllable_edges, without the edge strings).
SegmentGraph graph_from_input(std::string_view input, const SyllableTrie& trie);
// `adjacency` holds n+1 lists of positions greater than their own and at most n.
SegmentGraph build_segment_graph(const std::vector<std::vector<uint32_t>>& adjacency, uint32_t n);
// A chain with one edge per segment length (a fixed segmentation).
SegmentGraph chain_graph(std::span<const uint32_t> segment_lengths);

// Syllable start offsets (relative to `start`) of a fewest-edge path start -> end of at most
// `max_edges` edges; empty for start == end; none when there is no such path.
std::optional<std::vector<uint32_t>> fewest_syllables_path(const SegmentGraph& graph, uint32_t start, uint32_t end,
                                                           uint32_t max_edges);
// The same into `path`, with `dist` as working space: for callers that ask for many spans.
bool fewest_syllables_path(const SegmentGraph& graph, uint32_t start, uint32_t end, uint32_t max_edges,
                           std::vector<uint32_t>& dist, std::vector<uint32_t>& path);

}  // namespace kavelune::engine::pinyin
