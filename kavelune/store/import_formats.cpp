/*
 * Turns a word list in one of three text formats into word rows. `read_word_list` drops the byte
 * order mark, asks `detect_import_format` which reader fits, and passes the rows through a sink
 * that gathers them into chunks for the caller's function. Once that function has failed, the sink
 * answers false and the reading stops. The list that comes back from there has no rows, just the
 * format and the count of skipped lines. `parse_word_list` takes the same path with one chunk that
 * holds everything.
 */
#include "kavelune/store/import_formats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "kavelune/base/utf8.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/text_lines_p.h"

namespace kavelune::store {
namespace {

using detail::for_each_line;
using detail::split_tabs;

constexpr std::string_view kUnknownFormat =
    "无法识别的词库格式（支持 KaveluneDict .qdict.yaml / Rime .dict.yaml / TSV 文本）";
constexpr std::string_view kNoRimeSeparator = "无效的 Rime 词库格式（缺 `...` 头部分隔行）";

std::string_view strip_bom(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

bool ignored(std::string_view line) {
  const std::string_view t = trim(line);
  return t.empty() || t.starts_with('#');
}

std::string_view field(const std::vector<std::string_view>& fields, size_t index) {
  return index < fields.size() ? fields[index] : std::string_view();
}

// NaN fails both comparisons below, so it is taken out first. The bounds are tested before the
// cast because converting a value outside int32_t is undefined.
int32_t clamp32(long double v) {
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Each row goes to `sink`, which returns false to stop the reading.
using RowSink = std::function<bool(WordRow&&)>;

Result<ParsedWordList> parse_rime(std::string_view text, const RowSink& sink) {
  std::vector<std::string_view> header;
  std::string_view body;
  bool separated = false;
  // Start of the current line in `text`, kept so that `body` can be cut as a view: in
  // "a\r\n...\nx" the second line starts at 3 and ends at 6, and the body starts at 7.
  size_t offset = 0;
  for_each_line(text, [&](std::string_view line) {
    const size_t next = offset + line.size();
    // The line's end in `text`: past an optional CR and the LF.
    size_t after = next;
    if (after < text.size() && text[after] == '\r') ++after;
    if (after < text.size() && text[after] == '\n') ++after;
    if (trim(line) == "...") {
      separated = true;
      body = text.substr(after);
      return false;
    }
    header.push_back(line);
    offset = after;
    return true;
  });
  if (!separated) return fail("{}", kNoRimeSeparator);

  std::vector<std::string> columns;
  for (size_t i = 0; i < header.size(); ++i) {
    if (trim(header[i]) != "columns:") continue;
    for (size_t k = i + 1; k < header.size(); ++k) {
      std::string_view item = trim(header[k]);
      if (item.size() < 2 || !item.starts_with('-')) break;
      item.remove_prefix(item.starts_with("- ") ? 2 : 1);
      item = trim(item);
      while (item.starts_with('"')) item.remove_prefix(1);
      while (item.ends_with('"')) item.remove_suffix(1);
      columns.emplace_back(item);
    }
    break;
  }
  if (columns.empty()) columns = {"text", "code", "weight"};
  auto index_of = [&](std::string_view name) {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] == name) return i;
    }
    return columns.size() + 1000;  // beyond any line
  };
  // With columns `code` and `text` these are 1, 0 and 1002; on a two-field line `field` then gives
  // an empty weight, which reads as 0.
  const size_t text_at = index_of("text"), code_at = index_of("code"), weight_at = index_of("weight");

  ParsedWordList out;
  out.format = ImportFormat::Rime;
  for_each_line(body, [&](std::string_view line) {
    if (ignored(line)) return true;
    const std::vector<std::string_view> fields = split_tabs(line);
    const std::string_view word = trim(field(fields, text_at));
    const std::string_view code = trim(field(fields, code_at));
    if (word.empty() || code.empty()) {
      ++out.skipped;
      return true;
    }
    // Rime rows carry no escapes of ours: a backslash in a word is part of the word.
    return sink(WordRow{normalize_code_spaces(code), std::string(word),
                        parse_import_weight(trim(field(fields, weight_at))), 0});
  });
  return out;
}

// Columns are code, word and an optional weight, while the Rime default puts the word first. A
// line without a usable code and word is counted and passed over, so there is no error to return.
ParsedWordList parse_tsv(std::string_view text, const RowSink& sink) {
  ParsedWordList out;
  out.format = ImportFormat::Tsv;
  for_each_line(text, [&](std::string_view line) {
    if (ignored(line)) return true;
    const std::vector<std::string_view> fields = split_tabs(line);
    const std::string_view code = fields.size() >= 2 ? trim(fields[0]) : std::string_view();
    const std::string_view word = fields.size() >= 2 ? trim(fields[1]) : std::string_view();
    // A byte of a multi-byte UTF-8 character fails this test whether char is signed (negative) or
    // not (above 0x7E), so the code `nǐ` is refused.
    const bool printable = std::all_of(code.begin(), code.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (code.empty() || word.empty() || !printable) {
      ++out.skipped;
      return true;
    }
    return sink(WordRow{normalize_code_spaces(code), unescape_field(word),
                        parse_import_weight(fields.size() >= 3 ? trim(fields[2]) : std::string_view()), 0});
  });
  return out;
}

}  // namespace

std::string_view import_format_name(ImportFormat format) {
  switch (format) {
    case ImportFormat::KaveluneDict: return "kavelunedict";
    case ImportFormat::Rime: return "rime";
    case ImportFormat::Tsv: return "tsv";
    default: return "unknown";
  }
}

// Our own header wins over everything else. After that a `...` line means Rime even if lines with
// tabs came before it, so a tab is just noted while the search goes on.
ImportFormat detect_import_format(std::string_view text) {
  text = strip_bom(text);
  if (qdict_header(text).find("kavelune_dict:") != std::string_view::npos) return ImportFormat::KaveluneDict;
  bool rime = false, tsv = false;
  for_each_line(text, [&](std::string_view line) {
    if (trim(line) == "...") {
      rime = true;
      return false;
    }
    if (!ignored(line) && line.find('\t') != std::string_view::npos) tsv = true;
    return true;
  });
  return rime ? ImportFormat::Rime : tsv ? ImportFormat::Tsv : ImportFormat::Unknown;
}

Result<ParsedWordList> parse_word_list(std::string_view text) {
  std::vector<WordRow> rows;
  // No chunk can reach SIZE_MAX rows, so this runs once at the end, or not at all for an empty
  // list, and never overwrites earlier rows.
  Result<ParsedWordList> read = read_word_list(text, SIZE_MAX, [&](std::vector<WordRow>& chunk) -> Result<void> {
    rows = std::move(chunk);
    return {};
  });
  if (read) read->rows = std::move(rows);
  return read;
}

Result<ParsedWordList> read_word_list(std::string_view text, size_t chunk_rows,
                                      const std::function<Result<void>(std::vector<WordRow>&)>& fn) {
  text = strip_bom(text);
  chunk_rows = std::max<size_t>(chunk_rows, 1);
  std::vector<WordRow> chunk;
  // Holds success until `fn` returns an error, so `!failed` below means that an error has
  // occurred.
  Result<void> failed;
  auto flush = [&] {
    if (chunk.empty() || !failed) return;
    failed = fn(chunk);
    chunk.clear();
  };
  const RowSink sink = [&](WordRow&& row) {
    chunk.push_back(std::move(row));
    if (chunk.size() >= chunk_rows) flush();
    return bool(failed);
  };
  Result<ParsedWordList> out;
  switch (detect_import_format(text)) {
    case ImportFormat::KaveluneDict: {
      // The whole section is read before the first row goes to the sink, so a header error returns
      // with `fn` not yet called.
      Result<SectionRows<WordRow>> section = parse_word_section(text, "words");
      if (!section) return std::unexpected(section.error());
      for (WordRow& row : section->rows) {
        if (!sink(std::move(row))) break;
      }
      out = ParsedWordList{{}, ImportFormat::KaveluneDict, section->skipped};
      break;
    }
    case ImportFormat::Rime: out = parse_rime(text, sink); break;
    case ImportFormat::Tsv: out = parse_tsv(text, sink); break;
    default: return fail("{}", kUnknownFormat);
  }
  if (!out) return out;
  // Hands over the last, partly filled chunk: five rows in chunks of two arrive as 2, 2 and 1. The
  // error check follows it because this call may fail too.
  flush();
  if (!failed) return std::unexpected(failed.error());
  return out;
}

std::string normalize_code_spaces(std::string_view code) {
  std::string out;
  bool space = false;
  for (char32_t c : decode_utf8(code)) {
    if (is_unicode_space(c)) {
      // A space is only remembered here and written before the next visible character, which drops
      // trailing runs; leading ones go because `out` is still empty.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    append_utf8(out, c);
  }
  return out;
}

int32_t parse_import_weight(std::string_view s) {
  if (s.empty()) return 0;
  std::string_view digits = s.starts_with('+') ? s.substr(1) : s;
  int64_t whole = 0;
  // from_chars takes no plus sign, so one was removed above; without this test `+-1` would then
  // pass as -1.
  if (!digits.starts_with('+') && !(s.starts_with('+') && digits.starts_with('-'))) {
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (ec == std::errc() && end == digits.data() + digits.size()) return clamp32(static_cast<long double>(whole));
  }
  // Fractions, exponents, infinities: strtold wants a terminated text.
  const std::string copy(s);
  char* end = nullptr;
  const long double v = std::strtold(copy.c_str(), &end);
  // strtold skips leading white space and stops at the first character it cannot use; these checks
  // turn ` 5` and `12abc` into 0.
  if (end == copy.c_str() || *end != '\0' || std::isspace(static_cast<unsigned char>(copy[0]))) return 0;
  if (copy.find_first_of("xXpP") != std::string::npos) return 0;  // no hexadecimal floats
  return clamp32(v);
}

}  // namespace kavelune::store
