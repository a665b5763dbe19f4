// kavelune/lexicon/lexicon_testing.h: fixtures for the lexicon tests; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/lexicon/codetable.h"

namespace kavelune::lexicon::testing {

// Collects every log line from its creation on, trace lines included; `lines()` waits for the
// writer thread first.
class LogCapture : public kavelune::testing::LogCapture {
 public:
  LogCapture() : kavelune::testing::LogCapture("trace") {}
  // Lines that contain `needle`.
  size_t count(std::string_view needle) const {
    const auto all = lines();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
  }
};

using kavelune::testing::read_text;
using kavelune::testing::write_text;

// A code map from (code, text, weight) rows; orders follow the rows.
struct Row {
  std::string code;
  std::string text;
  int32_t weight = 0;
  uint64_t mask = 0;
};
inline CodeMap code_map(std::initializer_list<Row> rows) {
  CodeMap map;
  uint32_t order = 0;
  for (const Row& r : rows) map[r.code].push_back({r.text, r.mask, r.weight, order++});
  for (auto& [code, entries] : map) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CodeTableEntry& a, const CodeTableEntry& b) { return a.weight > b.weight; });
  }
  return map;
}

// Where real rime tables live when the data packages are installed.
inline std::filesystem::path rime_data(std::string_view name) {
  return std::filesystem::path("/usr/share/rime-data") / std::string(name);
}

}  // namespace kavelune::lexicon::testing
