// libFuzzer target for the code characters of a code-table scheme (`input_chars` and
// `leading_chars`), read with their range syntax.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target code_chars_fuzz
//   build/fuzz/kavelune/config/code_chars_fuzz -max_total_time=600 /tmp/code-chars-corpus kavelune/config/fuzz/code_chars_seeds
//
// The input is the `input_chars` text, a NUL byte, then the `leading_chars` text. Checked
// beyond "no crash":
// - a text that reads gives a non-empty set of characters between '!' and '~' (upper-case
//   letters only inside a range, a single letter is folded); the set written back as singles
//   and ranges reads as the same set;
// - a refusal names its cause: a byte past ASCII exactly when the text holds one, an empty set
//   exactly when the text is empty, a reversed range whose ends are reversed;
// - the resolved leading characters are a non-empty subset of the input characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/log.h"
#include "kavelune/config/code_charset.h"

namespace {

using namespace kavelune::config;

using kavelune::fuzzing::check;

// '-' first, where it cannot be read as a range's dash; runs of three or more as ranges. An
// upper-case letter is only ever marked by a range whose ends are not letters of that case, so
// it lies inside such a run and is never written alone (where it would be folded).
std::string written(const CharTable& table) {
  std::string out;
  if (table['-']) out += '-';
  for (int c = '!'; c <= '~';) {
    if (c == '-' || !table[static_cast<size_t>(c)]) {
      ++c;
      continue;
    }
    int end = c;
    while (end + 1 <= '~' && end + 1 != '-' && table[static_cast<size_t>(end + 1)]) ++end;
    if (end - c >= 2) {
      out += static_cast<char>(c);
      out += '-';
      out += static_cast<char>(end);
    } else {
      for (int d = c; d <= end; ++d) out += static_cast<char>(d);
    }
    c = end + 1;
  }
  return out;
}

bool has_any(const CharTable& table) {
  for (bool b : table) {
    if (b) return true;
  }
  return false;
}

void check_one(std::string_view text) {
  using Kind = CodeCharsetError::Kind;
  const auto table = read_code_chars(text);
  bool non_ascii = false;
  for (char c : text) non_ascii = non_ascii || static_cast<unsigned char>(c) >= 0x80;
  if (table) {
    check(!non_ascii && !text.empty() && has_any(*table));
    for (size_t c = 0; c < table->size(); ++c) {
      if ((*table)[c]) check(c >= '!' && c <= '~');
    }
    if (text.size() == 1) {
      const char folded = text[0] >= 'A' && text[0] <= 'Z' ? static_cast<char>(text[0] - 'A' + 'a') : text[0];
      for (size_t c = 0; c < table->size(); ++c) check((*table)[c] == (c == static_cast<unsigned char>(folded)));
    }
    const auto again = read_code_chars(written(*table));
    check(again && *again == *table);
    return;
  }
  const CodeCharsetError& e = table.error();
  check(!e.text().empty());
  check((e.kind == Kind::NonAscii) == non_ascii);
  check((e.kind == Kind::Empty) == text.empty());
  if (e.kind == Kind::ReversedRange) check(e.second < e.first);
  if (e.kind == Kind::SpaceOrControl) check(e.first < '!' || e.first > '~');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    kavelune::log::install({.filter = *kavelune::log::parse_filter("off")}, kavelune::log::make_stderr_writer());
    return true;
  }();
  (void)quiet;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  const std::string_view input = all.substr(0, nul);
  const std::optional<std::string_view> leading =
      nul == std::string_view::npos ? std::nullopt : std::optional(all.substr(nul + 1));

  check_one(input);
  if (leading) check_one(*leading);

  const CodeCharset charset = CodeCharset::resolve(input, leading, "fuzz");
  check(has_any(charset.leading));
  for (size_t c = 0; c < charset.leading.size(); ++c) check(!charset.leading[c] || charset.input[c]);
  check(!charset.input_char_list().empty() && !charset.leading_char_list().empty());
  return 0;
}
