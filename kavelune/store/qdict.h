// kavelune/store/qdict.h: the text user-data format ("KaveluneDict", `.qdict`): a header of
// indented lines under "kavelune_dict:", then sections opened by "--- !name" with one row of
// TAB-separated, escaped fields per line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/store/freq.h"
#include "kavelune/store/phrases.h"
#include "kavelune/store/word_record.h"

namespace kavelune::store {

class Store;

struct ShadowRow {
  std::string action;  // "pin" or "del"
  std::string code;
  std::string word;
  int32_t position = 0;
  std::optional<std::string> cand_id;

  friend bool operator==(const ShadowRow&, const ShadowRow&) = default;
};

// A present list is written as a section even when empty.
struct ExportSections {
  std::optional<std::vector<WordRow>> words;
  std::optional<std::vector<WordRow>> temp_words;
  std::optional<std::vector<FreqRow>> freq;
  std::optional<std::vector<ShadowRow>> shadow;
};

template <typename Row>
struct SectionRows {
  std::vector<Row> rows;
  uint64_t skipped = 0;  // lines that looked like rows but could not be read
};

// Backslash, LF and TAB become \\ \n \t, and CR becomes \r; a "-" that would let the field
// start a line with "---" or hold a section marker "--- !" is written "\-" or the "!" "\!", so
// that every field reads back unchanged. Other backslash pairs read back as written.
std::string escape_field(std::string_view text);
std::string unescape_field(std::string_view text);

std::string write_qdict_document(const ExportSections& sections, std::string_view exported_at,
                                 std::string_view schema_id, std::string_view engine_type);
// The document of `write_qdict_document` with a `words` section of the scheme's user words,
// written from the store as they are read rather than from a copy; `others.words` is not used.
Result<std::string> export_qdict_document(Store& store, std::string_view scheme, const ExportSections& others,
                                          std::string_view exported_at, std::string_view schema_id,
                                          std::string_view engine_type);
std::string write_qdict_words(std::span<const WordRow> rows, std::string_view exported_at);
std::string write_qdict_phrases(std::span<const PhraseEntry> phrases, std::string_view exported_at);
// The phrases that are not system phrases, as a document with the one section `phrases`.
Result<std::string> export_user_phrases(Store& store, std::string_view exported_at);

// The part of a document before its first LF followed by "---".
std::string_view qdict_header(std::string_view document);
Result<void> check_qdict_header(std::string_view header);
std::optional<std::string> qdict_header_value(std::string_view document, std::string_view key);
// The names of the section marker lines, in order of first appearance, without repeats.
std::vector<std::string> qdict_section_names(std::string_view document);
// The lines of a section, up to the next section marker line; nothing when it is missing.
std::optional<std::string_view> qdict_section_body(std::string_view document, std::string_view section);
std::vector<std::string> qdict_section_columns(std::string_view header, std::string_view section);

// `section` is "words" or "temp_words". Header errors fail; bad rows are skipped and counted.
Result<SectionRows<WordRow>> parse_word_section(std::string_view document, std::string_view section);
Result<SectionRows<FreqRow>> parse_freq_section(std::string_view document);
Result<SectionRows<ShadowRow>> parse_shadow_section(std::string_view document);

struct PhraseImportCounts {
  uint64_t imported = 0;
  uint64_t skipped = 0;

  friend bool operator==(const PhraseImportCounts&, const PhraseImportCounts&) = default;
};

// Writes every phrase of the `phrases` section, one store transaction each; a phrase that
// stands over a system phrase keeps `overrides_system`.
Result<PhraseImportCounts> import_phrases(Store& store, std::string_view document);

}  // namespace kavelune::store
