// kavelune/lexicon/codetable.h: the source text format of code tables (`.dict.yaml`): a header,
// a line "...", then one TAB-separated entry per line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::lexicon {

inline constexpr std::string_view kCodetableLogTarget = "kavelune_dict::codetable";

// Weights above this are counted and reported, never clamped.
inline constexpr int32_t kWeightLimit = 10000;

// One entry of a loaded table.
struct CodeTableEntry {
  std::string text;
  uint64_t syllable_mask = 0;
  int32_t weight = 0;
  uint32_t order = 0;  // index among the accepted lines of the file

  friend bool operator==(const CodeTableEntry&, const CodeTableEntry&) = default;
};

// Code (byte order) to its entries, each list weight descending, then order ascending.
using CodeMap = std::map<std::string, std::vector<CodeTableEntry>, std::less<>>;

struct ParsedCodeTable {
  CodeMap codes;
  uint64_t entry_count = 0;
};

struct ColumnOrder {
  std::optional<size_t> weight;  // none: every weight is 0
  size_t text = 0;
  size_t code = 1;
  bool spaced_codes = false;  // the code column holds syllables separated by spaces

  friend bool operator==(const ColumnOrder&, const ColumnOrder&) = default;
};

struct CodeTableLine {
  std::string code;
  std::string text;
  std::optional<std::string> abbreviation;  // first letters of two or more spaced syllables
  uint64_t syllable_mask = 0;
  int32_t weight = 0;

  friend bool operator==(const CodeTableLine&, const CodeTableLine&) = default;
};

struct CodeTableParseStats {
  uint64_t too_few_columns = 0;
  uint64_t empty_text_or_code = 0;
  uint64_t bad_weight = 0;
  uint64_t positive_weights = 0;
  uint64_t weights_over_limit = 0;
  int32_t max_weight = 0;

  friend bool operator==(const CodeTableParseStats&, const CodeTableParseStats&) = default;
};

// Reads and parses one file. The only error is a file that cannot be read as UTF-8 text; every
// other problem is logged and gives fewer or no entries.
Result<ParsedCodeTable> load_codetable(const std::filesystem::path& path, bool lowercase_codes);
// The same over a file's bytes already read; `path` only names the file in messages.
Result<ParsedCodeTable> parse_codetable(std::string_view contents, std::string_view path, bool lowercase_codes);

// The offset just after the first line that is exactly "..." (one trailing CR allowed).
std::optional<size_t> find_body_start(std::string_view text);

// The offset in `body` of the first line "# no comment" (trailing white space allowed). Lines
// up to and including it that begin with "#" are comments; lines after it are data.
std::optional<size_t> find_no_comment_marker(std::string_view body);

// The column order declared by the header (`text` is the whole file, `body` its tail after the
// "..." line), or voted over the body; none when the file is to be skipped (logged).
// `path` only names the file in messages.
std::optional<ColumnOrder> detect_column_order(std::string_view text, std::string_view body, std::string_view path,
                                               std::optional<size_t> marker);

bool detect_spaced_codes(std::string_view body, size_t text_index, size_t code_index, std::optional<size_t> marker);

// One body line without its line end; `stats` counts what was rejected or notable.
std::optional<CodeTableLine> parse_codetable_line(std::string_view line, bool comments_enabled, bool lowercase_codes,
                                                  const ColumnOrder& order, CodeTableParseStats& stats);

// The per-file warnings about rejected lines and out-of-range weights.
void log_codetable_summary(const CodeTableParseStats& stats, std::string_view path);

}  // namespace kavelune::lexicon
