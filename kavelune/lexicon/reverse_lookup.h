// kavelune/lexicon/reverse_lookup.h: what the service can say about a character whatever scheme
// produced it: its pinyin readings (`pinyin_map.txt`) and its split into components with the
// code of that split (the split-character table).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavelune::lexicon {

inline constexpr std::string_view kReverseLogTarget = "kavelune_reverse";

class PinyinMap {
 public:
  PinyinMap() = default;
  // The lines of a `pinyin_map.txt`: "U+4E00: yī, yí"; unusable lines are skipped.
  static PinyinMap parse(std::string_view text);
  // An unreadable file gives an empty map.
  static PinyinMap load(const std::filesystem::path& path);

  // Toned readings in the order of the file.
  std::vector<std::string_view> readings_of(char32_t character) const;
  std::string_view reading_at(uint32_t index) const;
  size_t character_count() const { return characters_.size(); }

 private:
  struct Character {
    uint32_t code_point = 0;
    uint32_t end = 0;
  };
  std::vector<Character> characters_;
  std::vector<uint32_t> reading_ends_;
  std::string pool_;
};

// Tone marks off, lower case: "lǜ" gives "lv".
std::string strip_tone_marks(std::string_view reading);

// The first reading of each character, toneless, joined by spaces.
std::string pinyin_of_text(const PinyinMap& map, std::string_view text);

// Toned readings joined by spaces; `syllables`, one per character, choose among the readings.
std::string pinyin_readings_of_text(const PinyinMap& map, std::string_view text,
                                    std::optional<std::span<const std::string>> syllables = std::nullopt);

struct ChaiziEntry {
  std::string_view components;
  std::string_view code;
};

// The split-character table. Reloaded in place: its holder keeps it behind a reader-writer lock.
class ChaiziDb {
 public:
  std::optional<ChaiziEntry> get(char32_t character) const;
  size_t size() const { return entries_.size(); }
  void clear();

 private:
  friend void parse_chaizi_db(ChaiziDb& table, std::string_view text);
  struct Entry {
    uint32_t code_point = 0;
    uint32_t components_end = 0;
    uint32_t code_end = 0;
  };
  std::vector<Entry> entries_;
  std::string pool_;
};

// Replaces the table's content with the lines "字<TAB>components<TAB>code".
void parse_chaizi_db(ChaiziDb& table, std::string_view text);
// The same from a file; an unreadable file leaves the table as it was (with a warning).
void load_chaizi_db(ChaiziDb& table, const std::filesystem::path& path);

std::string chaizi_of_text(const ChaiziDb& table, std::string_view text, std::string_view separator);
// The code of the split when the text is exactly one character with an entry.
std::string chaizi_of_char(const ChaiziDb& table, std::string_view text);

}  // namespace kavelune::lexicon
