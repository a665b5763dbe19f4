// libFuzzer target for the word lists a user imports: this system's own text format with its
// sections, Rime dictionaries and plain TSV, through format detection.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target word_lists_fuzz
//   build/fuzz/kavelune/store/word_lists_fuzz -max_total_time=600 /tmp/words-corpus kavelune/store/fuzz/word_seeds
//
// Checked beyond "no crash":
// - a field escaped for the text format reads back unchanged and cannot break a line or open
//   a section;
// - every section that reads is written again as a document that reads back as the same rows,
//   none skipped;
// - a word list of any format that reads is exported as our own format and imports again as
//   the same rows; a list that does not read says why.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/store/import_formats.h"
#include "kavelune/store/qdict.h"

namespace {

using namespace kavelune::store;

constexpr std::string_view kWhen = "2026-01-01T00:00:00Z";

// A failed property names its line before the abort that libFuzzer reports.
using kavelune::fuzzing::check;

void check_escape(std::string_view text) {
  const std::string escaped = escape_field(text);
  check(unescape_field(escaped) == text);
  check(escaped.find_first_of("\n\t\r") == std::string::npos);
  check(!escaped.starts_with("---") && escaped.find("--- !") == std::string::npos);
}

void check_sections(std::string_view document) {
  const auto words = parse_word_section(document, "words");
  if (!words) {
    check(!words.error().message.empty());
    return;  // the header is the same for every section
  }
  const auto temp = parse_word_section(document, "temp_words");
  const auto freq = parse_freq_section(document);
  const auto shadow = parse_shadow_section(document);
  check(temp && freq && shadow);
  const ExportSections sections{words->rows, temp->rows, freq->rows, shadow->rows};
  const std::string written = write_qdict_document(sections, kWhen, "scheme", "codetable");
  const auto words_again = parse_word_section(written, "words");
  const auto temp_again = parse_word_section(written, "temp_words");
  const auto freq_again = parse_freq_section(written);
  const auto shadow_again = parse_shadow_section(written);
  check(words_again && words_again->rows == words->rows && words_again->skipped == 0);
  check(temp_again && temp_again->rows == temp->rows && temp_again->skipped == 0);
  check(freq_again && freq_again->rows == freq->rows && freq_again->skipped == 0);
  check(shadow_again && shadow_again->rows == shadow->rows && shadow_again->skipped == 0);
}

void check_word_list(std::string_view text) {
  const ImportFormat format = detect_import_format(text);
  const auto list = parse_word_list(text);
  if (!list) {
    check(!list.error().message.empty());
    return;
  }
  check(list->format == format);
  const std::string exported = write_qdict_words(list->rows, kWhen);
  const auto again = parse_word_list(exported);
  check(again && again->format == ImportFormat::KaveluneDict);
  check(again->rows == list->rows && again->skipped == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_escape(text);
  check_sections(text);
  check_word_list(text);
  return 0;
}
