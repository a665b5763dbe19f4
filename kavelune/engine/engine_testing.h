// kavelune/engine/engine_testing.h: fixtures for the engine tests; not part of the library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavelune/engine/codetable_engine.h"
#include "kavelune/lexicon/mem_dict.h"
#include "kavelune/lexicon/system_dict.h"
#include "kavelune/lexicon/testing.h"

namespace kavelune::engine::testing {

using lexicon::testing::Row;

inline std::unique_ptr<lexicon::SystemDict> mem_system_dict(std::string name, std::initializer_list<Row> rows,
                                                            int32_t order = 0, bool enabled = true) {
  lexicon::ParsedCodeTable table{lexicon::testing::code_map(rows), rows.size()};
  auto mem = std::make_shared<const lexicon::MemDict>(std::move(table));
  return std::make_unique<lexicon::SystemDict>(std::move(name), order, lexicon::InMemory{mem},
                                               lexicon::WeightNormalization{}, enabled);
}

inline std::shared_ptr<lexicon::CompositeDict> dict_set(std::initializer_list<Row> rows) {
  auto dicts = std::make_shared<lexicon::CompositeDict>();
  dicts->add(mem_system_dict("codetable-system", rows));
  return dicts;
}

inline std::vector<std::string> texts(const std::vector<Candidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

}  // namespace kavelune::engine::testing
