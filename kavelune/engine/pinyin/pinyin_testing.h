// kavelune/engine/pinyin/pinyin_testing.h: small in-memory pinyin dictionaries for the tests; not
// part of the library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavelune/engine/pinyin/pinyin_dict.h"
#include "kavelune/lexicon/codetable.h"

namespace kavelune::engine::pinyin::testing {

// One entry: compact code, text, syllable mask, weight; entries keep their order of listing.
struct Row {
  std::string code;
  std::string text;
  uint64_t mask;
  int32_t weight;
};

inline lexicon::ParsedCodeTable table_of(const std::vector<Row>& rows) {
  lexicon::ParsedCodeTable table;
  uint32_t order = 0;
  for (const auto& r : rows) {
    table.codes[r.code].push_back({r.text, r.mask, r.weight, order++});
    ++table.entry_count;
  }
  return table;
}

inline PinyinDict mem_dict(const std::vector<Row>& rows) {
  return PinyinDict(std::make_shared<const MemDict>(table_of(rows)));
}

}  // namespace kavelune::engine::pinyin::testing
