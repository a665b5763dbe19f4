// kavelune/engine/pinyin/syllable.h: the toneless pinyin syllables and the splitting of typed
// letters into them. Positions are byte offsets into the letters, end exclusive.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavelune::engine::pinyin {

inline constexpr size_t kSyllableCount = 413;
inline constexpr size_t kMaxSyllableLength = 6;

// The 404 standard syllables in byte order, then "kei" "tei" "zhei" "shei" "nun" "rua" "yo";
// ü is written v, and üe after l and n also as users type it and the dictionaries spell it,
// "lue" and "nue" (last).
extern const std::array<std::string_view, kSyllableCount> PINYIN_SYLLABLES;

// The ü of "lve"/"lue" and "nve"/"nue" has two spellings, and the dictionaries use either (one
// spells 忽略 "hu lue", another "hu lve"): a lookup of a code asks under both. These say where a
// code holds such a letter (an u or v after l or n, before e; with `open_end` also an u or v that
// ends the code after l or n, where an e may still follow), give the code with every such letter
// written `letter`, and tell whether an entry of `code` (with its syllable mask, 0 for none), found
// for the letters `typed`, reads each letter where the two differ as the middle of one syllable
// "lüe" or "nüe" (so that "nver", 女儿, is never taken from "nuer", nor "lu e" from "lve").
bool holds_u_spelling(std::string_view code, bool open_end = false);
std::optional<std::string> u_spelling(std::string_view code, char letter, bool open_end = false);
bool reads_u_where_changed(std::string_view typed, std::string_view code, uint64_t mask);
// The codes a lookup of `code` asks: every such letter written v, every one written u, and the
// code as it is where it mixes the two ("lvenue"); none where it holds no such letter.
std::vector<std::string> u_spellings(std::string_view code, bool open_end = false);
// True when `text` begins with `code`, each such letter of `code` matching either spelling (a
// word found under the other spelling of its ü is still a leading part of what was typed).
bool starts_with_either_u(std::string_view text, std::string_view code);

// Membership in PINYIN_SYLLABLES (a process-wide set, built once, safe from any thread).
bool is_syllable(std::string_view text);

// A letter trie over PINYIN_SYLLABLES. Nodes live in one flat vector; a node is a row of 26
// child indices (0 = none: the root is never anyone's child) and a terminal flag.
class SyllableTrie {
 public:
  static constexpr uint16_t kRoot = 0;

  // The child of `node` for byte `c`, or none (any byte outside a..z has none).
  std::optional<uint16_t> child(uint16_t node, char c) const {
    if (c < 'a' || c > 'z') return std::nullopt;
    uint16_t next = nodes_[node].children[static_cast<size_t>(c - 'a')];
    if (next == 0) return std::nullopt;
    return next;
  }
  bool terminal(uint16_t node) const { return nodes_[node].terminal; }
  // Walks `text` from the root; none when it falls off.
  std::optional<uint16_t> walk(std::string_view text) const;
  size_t node_count() const { return nodes_.size(); }

 private:
  friend SyllableTrie build_syllable_trie();
  struct Node {
    std::array<uint16_t, 26> children{};
    bool terminal = false;
  };
  std::vector<Node> nodes_;
};

SyllableTrie build_syllable_trie();

struct SyllableEdge {
  std::string text;
  uint32_t start = 0;
  uint32_t end = 0;
  friend bool operator==(const SyllableEdge&, const SyllableEdge&) = default;
};

struct SyllableEdges {
  std::vector<std::vector<SyllableEdge>> edges;  // one list per input byte, longest first
  std::string input;
};

// One syllable of a split input: its range in the keys as typed (apostrophes included) and in
// the same keys with the apostrophes removed.
struct DecodedSyllable {
  std::string text;
  size_t key_start = 0;
  size_t key_end = 0;
  size_t pinyin_start = 0;
  size_t pinyin_end = 0;
  friend bool operator==(const DecodedSyllable&, const DecodedSyllable&) = default;
};

// Syllables starting at `pos`, longest first; empty at or past the end.
std::vector<std::string> syllables_at(const SyllableTrie& trie, std::string_view input, size_t pos);

// Lengths of the syllables starting at `pos`, longest first, without building strings; returns
// how many were written (at most kMaxSyllableLength).
size_t syllable_lengths_at(const SyllableTrie& trie, std::string_view input, size_t pos,
                           std::array<uint8_t, kMaxSyllableLength>& lengths);

SyllableEdges build_syllable_edges(std::string_view input, const SyllableTrie& trie);

// The split of the longest prefix that syllables cover, preferring a long last syllable.
std::vector<std::string> best_split(const SyllableEdges& edges);
std::vector<std::string> best_split(std::string_view input, const SyllableTrie& trie);

// True when the input (2 bytes or more, every byte an initial letter) cannot be covered by full
// syllables and so reads as one initial per syllable.
bool looks_like_initials(std::string_view input, const SyllableTrie& trie);

std::vector<DecodedSyllable> split_explicit(std::string_view input, const SyllableTrie& trie);

// `mask` itself when non-zero; otherwise the mask of the code's best split (0 when a syllable
// would start at offset 64 or later).
uint64_t syllable_mask_of(std::string_view code, uint64_t mask, const SyllableTrie& trie);

// First letters of the code's syllables (by the mask, or by its split when the mask is 0 and
// the split covers the whole code); none otherwise.
std::optional<std::string> initials_of(const SyllableTrie& trie, std::string_view code, uint64_t mask);

}  // namespace kavelune::engine::pinyin
