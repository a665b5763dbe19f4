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
