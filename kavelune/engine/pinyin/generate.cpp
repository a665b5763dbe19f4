// kavelune/engine/pinyin/generate.cpp
#include "kavelune/engine/pinyin/generate.h"

#include <algorithm>
#include <cstdint>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/syllable.h"

namespace kavelune::engine::pinyin {

namespace {

// Exactly 64 is still tried: three characters with four readings each pass, and a fourth with two
// makes 128 and is given up.
constexpr size_t kMaxCombinations = 64;

// Best split found for the characters before this position. `prev` is where its last segment
// starts; `covered` counts the characters inside multi-character words and `words` counts those
// words.
struct SpellCell {
  bool filled = false;
  std::string reading;  // of the last segment when it is a multi-character word
  size_t prev = 0;
  size_t words = 0;
  size_t covered = 0;
};

// More covered characters win, then fewer words: for four characters, 2+2 beats 3+1, and one word
// of four beats both. On a full tie the earlier offer stays.
void offer(SpellCell& cell, SpellCell candidate) {
  candidate.filled = true;
  const bool better = !cell.filled || candidate.covered > cell.covered ||
                      (candidate.covered == cell.covered && candidate.words < cell.words);
  if (better) cell = std::move(candidate);
}

// One character without a reading voids the whole result, so a caller does not get a partial
// spelling.
std::optional<std::string> per_character(const CharReadingTable& table, std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) {
    const auto it = table.primary.find(c);
    if (it == table.primary.end()) return std::nullopt;
    if (!out.empty()) out.push_back(' ');
    out += it->second;
  }
  return out;
}

}  // namespace

// Looks up each known syllable and keeps the entries that are a single character. A character
// listed twice under one syllable keeps the larger weight.
CharReadingTable build_char_reading_table(const PinyinDict& dict) {
  struct Reading {
    std::string syllable;
    int32_t weight;
  };
  std::unordered_map<char32_t, std::vector<Reading>> lists;
  for (std::string_view syllable : PINYIN_SYLLABLES) {
    dict.visit_exact(syllable, [&](std::string_view text, int32_t weight, uint32_t, uint64_t) {
      const std::u32string chars = decode_utf8(text);
      if (chars.size() != 1) return;
      auto& list = lists[chars[0]];
      const auto same = std::find_if(list.begin(), list.end(), [&](const Reading& r) { return r.syllable == syllable; });
      if (same == list.end()) {
        list.push_back({std::string(syllable), weight});
      } else {
        same->weight = std::max(same->weight, weight);
      }
    });
  }
  CharReadingTable table;
  for (auto& [c, list] : lists) {
    // Stable, because the lists were filled in syllable-table order and ties must keep it.
    std::stable_sort(list.begin(), list.end(), [](const Reading& a, const Reading& b) { return a.weight > b.weight; });
    auto& readings = table.readings[c];
    for (auto& r : list) readings.push_back(std::move(r.syllable));
    table.primary[c] = readings.front();
  }
  return table;
}

// `chars` and `text` must be the same run, decoded and as bytes: the readings come from `chars`,
// the dictionary entries are compared with `text`. Combinations start from every character's
// heaviest reading, and the first one confirmed is returned.
std::optional<std::string> word_reading(const PinyinDict& dict, const CharReadingTable& table,
                                        std::u32string_view chars, std::string_view text) {
  if (chars.size() < 2) return std::nullopt;
  std::vector<const std::vector<std::string>*> lists;
  size_t product = 1;
  for (char32_t c : chars) {
    const auto it = table.readings.find(c);
    if (it == table.readings.end() || it->second.empty()) return std::nullopt;
    product *= it->second.size();
    // Checked after every factor, so the product is at most 64 before each multiplication.
    if (product > kMaxCombinations) return std::nullopt;
    lists.push_back(&it->second);
  }
  std::vector<size_t> pick(chars.size(), 0);
  std::string code;
  while (true) {
    code.clear();
    for (size_t k = 0; k < pick.size(); ++k) code += (*lists[k])[pick[k]];
    bool confirmed = false;
    dict.visit_exact(code, [&](std::string_view entry, int32_t, uint32_t, uint64_t) { confirmed |= entry == text; });
    if (confirmed) {
      std::string spaced;
      for (size_t k = 0; k < pick.size(); ++k) {
        if (k) spaced.push_back(' ');
        spaced += (*lists[k])[pick[k]];
      }
      return spaced;
    }
    // Odometer: the last character's reading turns fastest.
    size_t k = pick.size();
    // With two and three readings the picks run 00, 01, 02, 10, 11, 12; when the first character
    // wraps as well, everything has been tried.
    while (k > 0) {
      --k;
      if (++pick[k] < lists[k]->size()) break;
      pick[k] = 0;
      if (k == 0) return std::nullopt;
    }
  }
}

// Tries the whole text as a word, then the best split by dynamic programming over character
// positions, and falls back to main readings when no word is found.
std::optional<std::string> spell_text(const PinyinDict& dict, const CharReadingTable& table, std::string_view text) {
  const std::u32string chars = decode_utf8(text);
  if (chars.empty()) return std::nullopt;
  if (auto whole = word_reading(dict, table, chars, text)) return whole;
  if (chars.size() == 1) return per_character(table, chars);

  // Byte offsets of the characters, so that a run of characters is also a run of text.
  std::vector<size_t> at;
  at.reserve(chars.size() + 1);
  for (size_t b = 0; b < text.size(); ++b) {
    if ((static_cast<unsigned char>(text[b]) & 0xC0) != 0x80) at.push_back(b);
  }
  at.push_back(text.size());
  // Malformed UTF-8 can make the lead bytes disagree with the decoded characters; the offsets
  // would then cut `text` in the wrong places.
  if (at.size() != chars.size() + 1) return per_character(table, chars);

  const size_t n = chars.size();
  std::vector<SpellCell> cells(n + 1);
  cells[0].filled = true;
  const std::u32string_view all(chars);
  // Cells are final when reached, since offers only go forward.
  for (size_t j = 0; j < n; ++j) {
    if (!cells[j].filled) continue;
    for (size_t len = 2; j + len <= n; ++len) {
      auto reading = word_reading(dict, table, all.substr(j, len), text.substr(at[j], at[j + len] - at[j]));
      if (!reading) continue;
      offer(cells[j + len], {true, std::move(*reading), j, cells[j].words + 1, cells[j].covered + len});
    }
    // A lone character adds no coverage and leaves the reading empty. This step also fills every
    // next cell, so the end can always be reached.
    offer(cells[j + 1], {true, {}, j, cells[j].words, cells[j].covered});
  }
  if (cells[n].covered == 0) return per_character(table, chars);

  std::vector<size_t> bounds;  // segment starts, walked back from the end
  // Collects the end of each segment: five characters split 2+3 give 5, 2 and, once reversed, 2,
  // 5.
  for (size_t p = n; p > 0; p = cells[p].prev) bounds.push_back(p);
  std::reverse(bounds.begin(), bounds.end());
  std::vector<std::string> syllables;
  size_t start = 0;
  for (size_t end : bounds) {
    const SpellCell& cell = cells[end];
    // An empty reading marks a single-character segment, so chars[start] is all of it.
    if (!cell.reading.empty()) {
      size_t from = 0;
      while (from <= cell.reading.size()) {
        // After the last syllable the missing space becomes size(), which moves `from` past the
        // end and stops the loop.
        const size_t space = std::min(cell.reading.find(' ', from), cell.reading.size());
        if (space > from) syllables.push_back(cell.reading.substr(from, space - from));
        from = space + 1;
      }
    } else {
      const auto it = table.primary.find(chars[start]);
      if (it == table.primary.end()) return per_character(table, chars);
      syllables.push_back(it->second);
    }
    start = end;
  }
  std::string out;
  for (size_t k = 0; k < syllables.size(); ++k) {
    if (k) out.push_back(' ');
    out += syllables[k];
  }
  return out;
}

}  // namespace kavelune::engine::pinyin
