// kavelune/lexicon/mem_dict.h: a parsed source dictionary held in memory, and the entry record
// that every dictionary lookup returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/lexicon/codetable.h"

namespace kavelune::lexicon {

// One dictionary entry as a lookup returns it; the weight is as stored, not normalised.
struct DictEntry {
  std::string code;
  std::string text;
  uint64_t syllable_mask = 0;
  int32_t weight = 0;
  uint32_t order = 0;

  friend bool operator==(const DictEntry&, const DictEntry&) = default;
};

// Entries as a search finds them, before any is copied: texts are views into the dictionary that
// holds them (a mapped file or a MemDict, both kept alive by whoever searches), and each code is
// spelled once into `codes`, however many of the entries share it.
struct EntryViews {
  struct Entry {
    std::string_view text;
    uint64_t syllable_mask = 0;
    int32_t weight = 0;
    uint32_t order = 0;
    uint32_t code_id = 0;  // the same for entries of one code, and only for them
    uint32_t code_at = 0;  // the code is codes[code_at, code_at + code_length)
    uint32_t code_length = 0;
  };
  std::vector<Entry> entries;
  std::string codes;

  std::string_view code_of(const Entry& e) const { return std::string_view(codes).substr(e.code_at, e.code_length); }
  // Appends a code's bytes and gives where they start.
  uint32_t add_code(std::string_view code) {
    const auto at = static_cast<uint32_t>(codes.size());
    codes.append(code);
    return at;
  }
  DictEntry copy(const Entry& e) const {
    return DictEntry{std::string(code_of(e)), std::string(e.text), e.syllable_mask, e.weight, e.order};
  }
};

// Stable sort by weight descending, then order ascending.
void sort_entries_by_weight(std::vector<DictEntry>& entries);

// The code map of one parsed source, immutable once built; shared as shared_ptr<const MemDict>.
class MemDict {
 public:
  explicit MemDict(ParsedCodeTable table) : table_(std::move(table)) {}

  // Copies of the code's entries in stored order, each with `code` set; empty when absent.
  std::vector<DictEntry> get(std::string_view code) const;

  const CodeMap& codes() const { return table_.codes; }
  uint64_t entry_count() const { return table_.entry_count; }

 private:
  ParsedCodeTable table_;
};

}  // namespace kavelune::lexicon
