// bench/table_rows.h: the body rows of a shipped dictionary table, for the benches that type
// real words.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kavelune::bench {

// Calls `row(text, code)` for each body row (after the "..." line): the first column and the
// second (syllables separated by spaces); comments and rows without a code are passed over.
template <typename Row>
void for_each_table_row(const std::filesystem::path& file, Row&& row) {
  std::ifstream in(file);
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (!body) {
      body = line == "...";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t end = line.find('\t', tab + 1);
    row(std::string_view(line).substr(0, tab),
        std::string_view(line).substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1));
  }
}

}  // namespace kavelune::bench
