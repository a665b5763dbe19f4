// kavelune/store/import_formats.h: word lists from elsewhere (this system's own text format,
// Rime `.dict.yaml`, plain TSV) as word rows for the user-word import.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/store/word_record.h"

namespace kavelune::store {

enum class ImportFormat : uint8_t { KaveluneDict = 0, Rime = 1, Tsv = 2, Unknown = 3 };

// "kavelunedict", "rime", "tsv", "unknown".
std::string_view import_format_name(ImportFormat format);

struct ParsedWordList {
  std::vector<WordRow> rows;
  ImportFormat format = ImportFormat::Unknown;
  uint64_t skipped = 0;  // lines that looked like rows but were not taken
};

ImportFormat detect_import_format(std::string_view text);
// Rows from Rime and TSV texts have count 0. Bad rows are skipped and counted; only an
// unrecognised text or a broken header fails.
Result<ParsedWordList> parse_word_list(std::string_view text);
// As `parse_word_list`, but the rows go to `fn` in lists of at most `chunk_rows` while the text
// is read, so that a large list is never held whole, and the answer has no rows. A header error
// fails before `fn` runs; an error of `fn` stops the reading and is the answer. `fn` may move
// the rows out of its list.
Result<ParsedWordList> read_word_list(std::string_view text, size_t chunk_rows,
                                      const std::function<Result<void>(std::vector<WordRow>&)>& fn);

// Runs of white space become one space; none at either end.
std::string normalize_code_spaces(std::string_view code);
// An integer or decimal number, truncated and clamped to 32 bits; 0 for anything else.
int32_t parse_import_weight(std::string_view field);

}  // namespace kavelune::store
