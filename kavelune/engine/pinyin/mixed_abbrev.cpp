// kavelune/engine/pinyin/mixed_abbrev.cpp
#include "kavelune/engine/pinyin/mixed_abbrev.h"

#include <algorithm>
#include <array>
#include <utility>

#include "kavelune/engine/pinyin/candidates.h"

namespace kavelune::engine::pinyin {

namespace {

// i, u and v begin no syllable, so they never stand for one.
bool may_stand_alone(char c) { return c >= 'a' && c <= 'z' && c != 'i' && c != 'u' && c != 'v'; }

// Depth-first walk over the cuts of one input. mixed_parses fills the three tables before it calls
// run, and run and step then share `path`, `letters` and `results`. `input` is a view and `trie` a
// reference, so both must outlive the search.
struct Search {
  std::string_view input;
  const SyllableTrie& trie;
  // The fewest pieces that cover the rest of the input from each offset; kUnreachable when none
  // do. A path that cannot finish within kMaxMixedPieces is not walked at all.
  std::vector<uint8_t> pieces_to_end;
  // The syllable lengths at each offset, longest first, found once for the search.
  std::array<std::array<uint8_t, kMaxSyllableLength>, kMaxMixedInput> lengths_at{};
  // How many entries of lengths_at are filled at each offset; those after them are padding.
  std::array<uint8_t, kMaxMixedInput> length_count{};
  // The path as (offset, length) pairs, length 1 for a lone letter; turned into pieces only for a
  // reading that is kept.
  std::vector<std::pair<uint8_t, uint8_t>> path;
  size_t letters = 0;
  std::vector<MixedParse> results;

  static constexpr uint8_t kUnreachable = 0xFF;

  // The key takes the first letter of each piece, so ni + h gives "nh". Piece texts are copied, so
  // a parse does not depend on the input staying alive.
  void keep() {
    MixedParse parse;
    parse.pieces.reserve(path.size());
    parse.key.reserve(path.size());
    for (const auto& [offset, length] : path) {
      // Length 1 can only mean a letter here, because run skips syllables shorter than two; a
      // syllable of one letter is thus walked once, as a lone letter.
      const auto kind = length == 1 ? AbbrevPiece::Kind::letter : AbbrevPiece::Kind::syllable;
      parse.pieces.push_back({kind, std::string(input.substr(offset, length))});
      parse.key.push_back(input[offset]);
    }
    results.push_back(std::move(parse));
  }

  // Whatever is added before run is taken back after it, so the caller finds `path` and `letters`
  // as they were and can try its next length.
  void step(size_t p, uint8_t length) {
    path.emplace_back(static_cast<uint8_t>(p), length);
    if (length == 1) ++letters;
    run(p + length);
    if (length == 1) --letters;
    path.pop_back();
  }

  void run(size_t p) {
    if (results.size() >= kMaxMixedParses) return;
    if (p == input.size()) {
      // A reading must mix both kinds: all letters or all full syllables are dropped.
      if (letters > 0 && letters < path.size()) keep();
      return;
    }
    // `p` has a finite count here, since mixed_parses checks offset 0 and each step is taken only
    // to an offset that can reach the end.
    if (path.size() + pieces_to_end[p] > kMaxMixedPieces) return;
    const auto& lengths = lengths_at[p];
    const size_t count = length_count[p];
    // Longer syllables go first and the lone letter last, so when kMaxMixedParses cuts the walk
    // short, the readings kept are the ones that begin with longer syllables.
    for (size_t i = 0; i < count && results.size() < kMaxMixedParses; ++i) {
      if (lengths[i] < 2 || pieces_to_end[p + lengths[i]] == kUnreachable) continue;
      step(p, lengths[i]);
    }
    if (results.size() < kMaxMixedParses && may_stand_alone(input[p]) && pieces_to_end[p + 1] != kUnreachable) {
      step(p, 1);
    }
  }
};

}  // namespace

AbbrevOptions abbrev_options_at(std::string_view input, size_t pos, const SyllableTrie& trie) {
  AbbrevOptions options;
  if (pos >= input.size()) return options;
  options.letter_alone = may_stand_alone(input[pos]);
  options.syllables = syllables_at(trie, input, pos);
  return options;
}

std::vector<MixedParse> mixed_parses(std::string_view input, const SyllableTrie& trie) {
  const size_t n = input.size();
  // The upper bound also keeps every offset inside the fixed arrays of Search.
  if (n < 2 || n > kMaxMixedInput) return {};
  if (!std::ranges::all_of(input, [](char c) { return c >= 'a' && c <= 'z'; })) return {};
  Search search{input, trie, std::vector<uint8_t>(n + 1, Search::kUnreachable), {}, {}, {}, 0, {}};
  auto& to_end = search.pieces_to_end;
  to_end[n] = 0;
  // Runs backwards because each count is built from those at later offsets. For "nih", h gives 1,
  // i can neither stand alone nor begin a syllable and stays unreachable, and ni + h gives 2 at
  // offset 0.
  for (size_t k = n; k-- > 0;) {
    auto& lengths = search.lengths_at[k];
    const size_t count = syllable_lengths_at(trie, input, k, lengths);
    search.length_count[k] = static_cast<uint8_t>(count);
    uint8_t best = Search::kUnreachable;
    for (size_t i = 0; i < count; ++i) {
      if (lengths[i] >= 2) best = std::min(best, to_end[k + lengths[i]]);
    }
    if (may_stand_alone(input[k])) best = std::min(best, to_end[k + 1]);
    // The sentinel is passed on without adding 1, which would wrap 0xFF to 0 and read as the end
    // already reached.
    to_end[k] = best == Search::kUnreachable ? best : static_cast<uint8_t>(best + 1);
  }
  if (to_end[0] == Search::kUnreachable) return {};
  search.path.reserve(kMaxMixedPieces);
  search.run(0);
  return std::move(search.results);
}

// Bit k marks a syllable starting at byte k, so "nihao" with mask 0b101 gives ni and hao. Bit 0
// must be set, and bits past the code are ignored. The pieces are views into `code`, and `out` is
// emptied even on failure.
bool split_by_mask(std::string_view code, uint64_t mask, std::vector<std::string_view>& out) {
  out.clear();
  if (code.empty() || (mask & 1) == 0) return false;
  size_t start = 0;
  // The mask has 64 bits and a shift by 64 or more is undefined, so anything after byte 63 stays
  // in the last piece.
  for (size_t j = 1; j < std::min<size_t>(code.size(), 64); ++j) {
    if (mask >> j & 1) {
      out.emplace_back(code.substr(start, j - start));
      start = j;
    }
  }
  out.emplace_back(code.substr(start));
  return true;
}

std::optional<std::vector<std::string_view>> split_by_mask(std::string_view code, uint64_t mask) {
  std::vector<std::string_view> out;
  if (!split_by_mask(code, mask, out)) return std::nullopt;
  return out;
}

bool parse_matches(const std::vector<std::string_view>& syllables, const MixedParse& parse) {
  // Pieces and syllables pair up one to one; a lone letter stands for exactly one syllable.
  if (syllables.size() != parse.pieces.size()) return false;
  for (size_t i = 0; i < syllables.size(); ++i) {
    const auto& piece = parse.pieces[i];
    if (piece.kind == AbbrevPiece::Kind::syllable) {
      // A syllable spelled with its ü the other way is the one typed.
      if (piece.text.size() != syllables[i].size() || !starts_with_either_u(piece.text, syllables[i])) return false;
    } else if (syllables[i].empty() || piece.text.size() != 1 || piece.text[0] != syllables[i][0]) {
      return false;
    }
  }
  return true;
}

// A test that needs no syllable mask: it compares up to the first lone letter and stops. For ni +
// h, "nihao" passes and "nian" fails. A pass is only a maybe, which parse_matches settles on the
// cut syllables.
bool code_may_match(std::string_view code, const MixedParse& parse) {
  size_t at = 0;
  for (const auto& piece : parse.pieces) {
    if (piece.kind == AbbrevPiece::Kind::letter) {
      // The syllable it stands for runs on for a length unknown here.
      return piece.text.size() == 1 && at < code.size() && code[at] == piece.text[0];
    }
    if (!starts_with_either_u(code.substr(at), piece.text)) return false;
    at += piece.text.size();
  }
  // Reached only by a parse without letters, which must then cover the whole code.
  return at == code.size();
}

std::vector<lexicon::Candidate> lookup_user_abbrev(const lexicon::CompositeDict& user_dicts, std::string_view input,
                                                   bool include_input, const std::vector<MixedParse>& parses) {
  std::vector<std::string> keys;
  if (include_input) keys.emplace_back(input);
  for (const auto& parse : parses) keys.push_back(parse.key);
  // Different cuts can share a key, and each key is looked up once. Results therefore follow the
  // sorted order of the keys, not the order of the parses.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<lexicon::Candidate> out;
  for (const auto& key : keys) {
    for (auto& found : user_dicts.lookup(key, 0, lexicon::LookupMode::abbrev)) {
      // Both code and text must agree to count as a repeat, so one text under two codes stays
      // twice; the first one found is kept.
      const bool seen = std::ranges::any_of(
          out, [&](const lexicon::Candidate& c) { return c.code == found.code && c.text == found.text; });
      if (!seen) out.push_back(std::move(found));
    }
  }
  return out;
}

// Walks the candidate's syllables along the input, with `d` counting the letters used. Code
// "nihao" cut as ni, hao over the input "nih" shows as "ni'h".
std::optional<std::string> mixed_display(const SyllableTrie& trie, const lexicon::Candidate& candidate,
                                         std::string_view input) {
  if (!pinyin_flags(candidate).is_abbrev || candidate.syllable_mask == 0) return std::nullopt;
  auto syllables = split_by_mask(candidate.code, candidate.syllable_mask);
  if (!syllables) return std::nullopt;
  if (std::ranges::any_of(input, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return std::nullopt;
  const size_t n = input.size();
  size_t d = 0;
  std::string out;
  for (size_t i = 0; i < syllables->size(); ++i) {
    const std::string_view s = (*syllables)[i];
    if (i > 0) {
      if (d >= n) return std::nullopt;
      out.push_back('\'');
    }
    // The full syllable is tried before its first letter, and the output copies the input's own
    // letters, so a ü stays as it was typed.
    if (starts_with_either_u(input.substr(d), s)) {
      out += input.substr(d, s.size());
      d += s.size();
    } else if (d < n && !s.empty() && s[0] == input[d]) {
      out.push_back(s[0]);
      d += 1;
    } else {
      return std::nullopt;
    }
  }
  if (d == n) return out;
  // Letters left over are accepted only if the candidate says it consumed exactly the part walked;
  // the rest is then split on its own and joined with an apostrophe.
  if (candidate.consumed_len != 0 && candidate.consumed_len == d) {
    return out + "'" + split_for_display(trie, input.substr(d)).display;
  }
  return std::nullopt;
}

}  // namespace kavelune::engine::pinyin
