// kavelune/engine/pinyin/segment_graph.cpp
#include "kavelune/engine/pinyin/segment_graph.h"

#include <algorithm>
#include <limits>

namespace kavelune::engine::pinyin {

namespace {

// Fills reachability and overlaps once `next` is in place.
void finish_graph(SegmentGraph& g) {
  const uint32_t n = g.len;
  g.reachable.assign(n + 1, 0);
  g.reachable[0] = 1;
  // Edges lead forward, so every position that could mark p has been visited before p, and one
  // pass is enough.
  for (uint32_t p = 0; p <= n; ++p) {
    if (!g.reachable[p]) continue;
    for (uint32_t e : g.next.at(p)) g.reachable[e] = 1;
  }
  std::vector<std::vector<uint32_t>> overlaps(n + 1);
  // For "xian" with edges 0 to 2, 2 to 4 and 0 to 4, j = 0, f = 2 and l = 4 put 4 into the list of
  // position 2. The binary search needs each position's ends in ascending order.
  for (uint32_t j = 0; j <= n; ++j) {
    auto from_j = g.next.at(j);
    for (uint32_t f : from_j) {
      for (uint32_t l : g.next.at(f)) {
        if (std::binary_search(from_j.begin(), from_j.end(), l)) {
          auto& list = overlaps[f];
          // Different starts j can lead to the same f and l, so the pair is stored once.
          if (std::find(list.begin(), list.end(), l) == list.end()) list.push_back(l);
        }
      }
    }
  }
  g.overlaps.begin.assign(n + 2, 0);
  g.overlaps.items.clear();
  for (uint32_t p = 0; p <= n; ++p) {
    std::sort(overlaps[p].begin(), overlaps[p].end());
    g.overlaps.begin[p] = static_cast<uint32_t>(g.overlaps.items.size());
    g.overlaps.items.insert(g.overlaps.items.end(), overlaps[p].begin(), overlaps[p].end());
  }
  // The closing offset lets the list of position n be read like the others, through begin[n + 1].
  g.overlaps.begin[n + 1] = static_cast<uint32_t>(g.overlaps.items.size());
}

}  // namespace

bool SegmentGraph::has_edge(uint32_t from, uint32_t to) const {
  // A start beyond len has no offsets to read. An end beyond len needs no guard, as it is simply
  // not found.
  if (from > len) return false;
  auto list = next.at(from);
  return std::binary_search(list.begin(), list.end(), to);
}

// Positions past the end of adjacency get empty lists. With n = 4, a list 3, 1, 5, 3 at position 1
// becomes just 3: 1 and 5 fall outside the range and the repeat is removed.
SegmentGraph build_segment_graph(const std::vector<std::vector<uint32_t>>& adjacency, uint32_t n) {
  SegmentGraph g;
  g.len = n;
  g.next.begin.assign(n + 2, 0);
  for (uint32_t p = 0; p <= n; ++p) {
    g.next.begin[p] = static_cast<uint32_t>(g.next.items.size());
    if (p < adjacency.size()) {
      std::vector<uint32_t> list;
      // Entries outside (p, n] would break the forward-only passes; they are dropped.
      for (uint32_t e : adjacency[p]) {
        if (e > p && e <= n) list.push_back(e);
      }
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      g.next.items.insert(g.next.items.end(), list.begin(), list.end());
    }
  }
  g.next.begin[n + 1] = static_cast<uint32_t>(g.next.items.size());
  finish_graph(g);
  return g;
}

SegmentGraph graph_from_edges(const SyllableEdges& edges) {
  const auto n = static_cast<uint32_t>(edges.input.size());
  std::vector<std::vector<uint32_t>> adjacency(n + 1);
  for (uint32_t i = 0; i < n && i < edges.edges.size(); ++i) {
    for (const auto& edge : edges.edges[i]) adjacency[i].push_back(edge.end);
  }
  return build_segment_graph(adjacency, n);
}

SegmentGraph graph_from_input(std::string_view input, const SyllableTrie& trie) {
  SegmentGraph g;
  const auto n = static_cast<uint32_t>(input.size());
  g.len = n;
  g.next.begin.assign(n + 2, 0);
  g.next.items.reserve(n * 2);
  std::array<uint8_t, kMaxSyllableLength> lengths{};
  for (uint32_t p = 0; p <= n; ++p) {
    g.next.begin[p] = static_cast<uint32_t>(g.next.items.size());
    // No syllable starts at the end of the input, but its offset has been recorded first so that
    // its list reads as empty.
    if (p == n) break;
    size_t count = syllable_lengths_at(trie, input, p, lengths);
    // The overlaps, has_edge and the early breaks in the path search all depend on this order.
    for (size_t k = count; k-- > 0;) g.next.items.push_back(p + lengths[k]);  // ascending
  }
  g.next.begin[n + 1] = static_cast<uint32_t>(g.next.items.size());
  finish_graph(g);
  return g;
}

// Lengths 2 and 3 give n = 5 with edges 0 to 2 and 2 to 5. A zero length adds no edge, since it
// would lead back to its own position.
SegmentGraph chain_graph(std::span<const uint32_t> segment_lengths) {
  uint32_t n = 0;
  for (uint32_t l : segment_lengths) n += l;
  std::vector<std::vector<uint32_t>> adjacency(n + 1);
  uint32_t at = 0;
  for (uint32_t l : segment_lengths) {
    if (l > 0) adjacency[at].push_back(at + l);
    at += l;
  }
  return build_segment_graph(adjacency, n);
}

std::optional<std::vector<uint32_t>> fewest_syllables_path(const SegmentGraph& graph, uint32_t start, uint32_t end,
                                                           uint32_t max_edges) {
  std::vector<uint32_t> dist;
  std::vector<uint32_t> path;
  if (!fewest_syllables_path(graph, start, end, max_edges, dist, path)) return std::nullopt;
  return path;
}

// Distances to the end are settled first, then the path is walked from the start along edges that
// lower the distance by one. With edges 0 to 2 and 2 to 4, the distance is 2 at position 0 and 1
// at position 2, and the path is 0, 2; the end itself is not listed.
bool fewest_syllables_path(const SegmentGraph& graph, uint32_t start, uint32_t end, uint32_t max_edges,
                           std::vector<uint32_t>& dist, std::vector<uint32_t>& path) {
  path.clear();
  if (start == end) return true;
  if (start > end || end > graph.len) return false;
  constexpr uint32_t kUnset = std::numeric_limits<uint32_t>::max();
  // Distances of start..end only; index i stands for position start + i.
  dist.assign(end - start + 1, kUnset);
  dist[end - start] = 0;
  // Every edge leads forward, so one pass from the end settles each distance from those after
  // it: a second pass would change nothing.
  if (max_edges >= 1) {
    for (uint32_t q = end; q-- > start;) {
      for (uint32_t r : graph.next.at(q)) {
        // Ends are ascending, so the rest of the list lies beyond the span too.
        if (r > end) break;
        uint32_t dr = dist[r - start];
        // Adding 1 to the unset value would wrap to 0 and pass for the shortest distance.
        if (dr == kUnset) continue;
        if (dr + 1 < dist[q - start]) dist[q - start] = dr + 1;
      }
    }
  }
  if (dist[0] == kUnset || dist[0] > max_edges) return false;
  uint32_t cur = start;
  while (true) {
    path.push_back(cur - start);
    uint32_t chosen = kUnset;
    // Of several equally short paths, the one with the nearest next position is taken, so the
    // shorter syllable wins at each step.
    for (uint32_t r : graph.next.at(cur)) {
      if (r > end) break;
      uint32_t dr = dist[r - start];
      if (dr != kUnset && dr + 1 == dist[cur - start]) {
        chosen = r;
        break;
      }
    }
    if (chosen == kUnset) return false;  // cannot happen with consistent distances
    if (chosen == end) return true;
    cur = chosen;
  }
}

}  // namespace kavelune::engine::pinyin
