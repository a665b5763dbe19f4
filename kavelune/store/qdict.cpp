/*
 * Writes and reads user data as a text document: a header that names each section and its columns,
 * then sections of tab-separated rows, each opened by a `--- !name` line. Writers escape the text
 * fields so that no row can pass for a marker line or break into two. Readers check the header,
 * cut out one section, and pick fields by column name, so a document may order its columns
 * differently from the writers. Rows with too few fields are counted as skipped and unreadable
 * numbers become 0, while a bad header or a store error fails the call. The export and import
 * functions at the two ends connect this to the store.
 */
#include "kavelune/store/qdict.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/store/store.h"
#include "kavelune/store/text_lines_p.h"

namespace kavelune::store {
namespace {

using detail::for_each_line;
using detail::split_tabs;

// Shared by the writer, the section search and `escape_field`, which breaks up this very text
// inside fields; all three have to agree on it.
constexpr std::string_view kMarker = "--- !";
constexpr std::string_view kNotQdict = "不是 KaveluneDict 文件（缺 kavelune_dict 头）";
constexpr std::string_view kBadVersion = "不支持的 KaveluneDict 版本（需 version: 1）";

// Each list is written into the header and also serves as the fallback when a header declares no
// columns, so its order must match the order in which the row writers print their fields.
constexpr std::string_view kWordColumns = "code, text, weight, count";
constexpr std::string_view kFreqColumns = "code, text, count, last_used";
constexpr std::string_view kShadowColumns = "action, code, word, position, cand_id";
constexpr std::string_view kPhraseColumns = "code, text, weight, position, enabled";

// Splits at LF, dropping a CR before each LF.
bool is_marker_line(std::string_view line) { return line.starts_with(kMarker); }

// Reads the trimmed field as a whole number or gives 0: empty, `12x` and out-of-range values all
// end as 0, so one bad number does not lose the row.
template <typename T>
T read_number(std::string_view field) {
  std::string_view s = trim(field);
  // `from_chars` does not take a plus sign, so it is dropped here. A digit must follow, or `+-5`
  // would be read as -5.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.empty() || s[0] < '0' || s[0] > '9') return 0;
  }
  if (s.starts_with('-') && std::is_unsigned_v<T>) return 0;
  T value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return value;
}

// Ends with the open `sections:` key, so the `declare` calls have to come straight after it. An
// empty `schema_id` or `engine_type` leaves its line out altogether.
void header(std::string& out, std::string_view exported_at, std::string_view schema_id,
            std::string_view engine_type) {
  out += "# KaveluneInput 用户数据文件\nkavelune_dict:\n  version: 1\n  generator: KaveluneInput\n";
  fmt::format_to(std::back_inserter(out), "  exported_at: {}\n", exported_at);
  if (!schema_id.empty()) fmt::format_to(std::back_inserter(out), "  schema_id: {}\n", schema_id);
  if (!engine_type.empty()) fmt::format_to(std::back_inserter(out), "  engine_type: {}\n", engine_type);
  out += "  sections:\n";
}

// Every declaration must be written before the first `open_section`, because readers take the
// header to end at the first line that starts with `---`.
void declare(std::string& out, std::string_view name, std::string_view columns) {
  fmt::format_to(std::back_inserter(out), "    {}:\n      columns: [{}]\n", name, columns);
}

// The leading newline leaves a blank line before the marker. It falls into the body of the section
// before, where the reader passes over blank lines.
void open_section(std::string& out, std::string_view name) { fmt::format_to(std::back_inserter(out), "\n--- !{}\n", name); }

void word_lines(std::string& out, std::span<const WordRow> rows) {
  for (const WordRow& r : rows) {
    fmt::format_to(std::back_inserter(out), "{}\t{}\t{}\t{}\n", escape_field(r.code), escape_field(r.text), r.weight,
                   r.count);
  }
}

// The rows of one section: its body split into fields by the declared columns.
struct Section {
  // The columns in the order they appear in each row, taken from the header or from the defaults.
  std::vector<std::string> columns;
  // Views into the document that was read, so the document must outlive the section.
  std::vector<std::vector<std::string_view>> lines;
  uint64_t skipped = 0;

  // Gives an empty view both for a column the section does not have and for a row that stops
  // before it. With columns code, text, weight and a row of two fields, asking for weight gives
  // empty, which the callers turn into 0.
  std::string_view value(const std::vector<std::string_view>& fields, std::string_view column) const {
    const auto it = std::find(columns.begin(), columns.end(), column);
    const size_t index = static_cast<size_t>(it - columns.begin());
    return it == columns.end() || index >= fields.size() ? std::string_view() : fields[index];
  }
};

// Any other name, `temp_words` among them, gets the word columns.
std::vector<std::string> default_columns(std::string_view section) {
  std::string_view list = section == "freq"      ? kFreqColumns
                          : section == "shadow"  ? kShadowColumns
                          : section == "phrases" ? kPhraseColumns
                                                 : kWordColumns;
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    out.emplace_back(trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

// Nothing when the section is missing; `min_fields` 0 means one field per column.
Result<std::optional<Section>> read_section(std::string_view document, std::string_view name, size_t min_fields) {
  const std::string_view head = qdict_header(document);
  // Checked before the section is looked up, so a document of another kind or version is an error
  // even when the section is missing.
  if (Result<void> ok = check_qdict_header(head); !ok) return std::unexpected(ok.error());
  const std::optional<std::string_view> body = qdict_section_body(document, name);
  if (!body) return std::optional<Section>();
  Section section;
  section.columns = qdict_section_columns(head, name);
  if (section.columns.empty()) section.columns = default_columns(name);
  // Has to wait until the fallback columns are in place; taken earlier, an undeclared section
  // would ask for 0 fields and let every row through.
  if (min_fields == 0) min_fields = section.columns.size();
  for_each_line(*body, [&](std::string_view line) {
    // Blank lines are neither rows nor skipped rows.
    if (trim(line).empty()) return;
    std::vector<std::string_view> fields = split_tabs(line);
    if (fields.size() < min_fields) {
      ++section.skipped;
      return;
    }
    section.lines.push_back(std::move(fields));
  });
  return std::optional<Section>(std::move(section));
}

}  // namespace

// Makes a field fit on one row and keeps it from reading as a marker: `--- !x` becomes `\--- \!x`.
// Both the leading dashes and the `!` are escaped, so neither a line start nor the marker text
// survives. Text with nothing to escape is returned as it is.
std::string escape_field(std::string_view text) {
  const bool marker = text.find(kMarker) != std::string_view::npos;
  const bool dashes = text.starts_with("---");
  if (!marker && !dashes && text.find_first_of("\\\n\t\r") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '-':
        if (i == 0 && dashes) {
          out += "\\-";
        } else {
          out += c;
        }
        break;
      case '!':
        // Looks back at the source text and not at `out`, where earlier escapes would have shifted
        // the bytes. The `i >= 4` test keeps the start of the slice from going below zero.
        if (i >= 4 && text.substr(i - 4, 5) == kMarker) {
          out += "\\!";
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

// Undoes `escape_field` in a single pass, so an escaped backslash followed by `n` gives a
// backslash and an `n`, not a newline. A backslash before any other character, or at the very end,
// is kept as written.
std::string unescape_field(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    switch (next) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '-': out += '-'; break;
      case '!': out += '!'; break;
      default:
        out += '\\';
        out += next;
    }
    // Steps over the character after the backslash, which must not be looked at again as the start
    // of an escape.
    ++i;
  }
  return out;
}

namespace {

// `words_from` appends the lines of the `words` section when it is set, in place of `s.words`.
Result<std::string> write_document(const ExportSections& s, const std::function<Result<void>(std::string&)>& words_from,
                                   std::string_view exported_at, std::string_view schema_id,
                                   std::string_view engine_type) {
  std::string out;
  // A section is present when its optional is set, even with no rows; the words section also when
  // a callback will supply them. The same conditions guard the declarations and the bodies, so the
  // header lists exactly what follows.
  const bool words = s.words || words_from;
  header(out, exported_at, schema_id, engine_type);
  if (words) declare(out, "words", kWordColumns);
  if (s.temp_words) declare(out, "temp_words", kWordColumns);
  if (s.freq) declare(out, "freq", kFreqColumns);
  if (s.shadow) declare(out, "shadow", kShadowColumns);
  if (words) {
    open_section(out, "words");
    if (words_from) {
      // The callback appends to `out` directly, so the rows need no list of their own. On an error
      // the partly written document is dropped.
      if (Result<void> r = words_from(out); !r) return std::unexpected(r.error());
    } else {
      word_lines(out, *s.words);
    }
  }
  if (s.temp_words) {
    open_section(out, "temp_words");
    word_lines(out, *s.temp_words);
  }
  if (s.freq) {
    open_section(out, "freq");
    for (const FreqRow& r : *s.freq) {
      fmt::format_to(std::back_inserter(out), "{}\t{}\t{}\t{}\n", escape_field(r.code), escape_field(r.text), r.count,
                     r.last_used);
    }
  }
  if (s.shadow) {
    open_section(out, "shadow");
    for (const ShadowRow& r : *s.shadow) {
      fmt::format_to(std::back_inserter(out), "{}\t{}\t{}\t", escape_field(r.action), escape_field(r.code),
                     escape_field(r.word));
      if (r.action == "pin") {
        fmt::format_to(std::back_inserter(out), "{}\t{}", r.position, escape_field(r.cand_id.value_or("")));
      } else {
        // The row already ends in a tab after the word, so one more gives empty position and
        // `cand_id` fields, and a `del` row still has all five columns.
        out += '\t';
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace

std::string write_qdict_document(const ExportSections& s, std::string_view exported_at, std::string_view schema_id,
                                 std::string_view engine_type) {
  // The dereference holds because the only error `write_document` can return comes from the
  // callback, and none is passed.
  return *write_document(s, nullptr, exported_at, schema_id, engine_type);
}

Result<std::string> export_qdict_document(Store& store, std::string_view scheme, const ExportSections& others,
                                          std::string_view exported_at, std::string_view schema_id,
                                          std::string_view engine_type) {
  return write_document(
      others,
      [&](std::string& out) {
        // Rows are written as the store visits them. The code is first joined with its syllable
        // mask, so the document carries the joined form. `others.words` is not used, because the
        // callback takes its place.
        return store.visit_user_words(scheme, {}, [&](const WordEntry& e) {
          fmt::format_to(std::back_inserter(out), "{}\t{}\t{}\t{}\n", escape_field(join_syllable_code(e.code, e.syllable_mask)),
                         escape_field(e.word), e.weight, e.count);
          return true;
        });
      },
      exported_at, schema_id, engine_type);
}

std::string write_qdict_words(std::span<const WordRow> rows, std::string_view exported_at) {
  std::string out;
  header(out, exported_at, "", "");
  declare(out, "words", kWordColumns);
  open_section(out, "words");
  word_lines(out, rows);
  return out;
}

// `enabled` is written as 1 or 0, a form `import_phrases` accepts. Whether a phrase overrides a
// system one is not written; the import works that out from the store it writes to.
std::string write_qdict_phrases(std::span<const PhraseEntry> phrases, std::string_view exported_at) {
  std::string out;
  header(out, exported_at, "", "");
  declare(out, "phrases", kPhraseColumns);
  open_section(out, "phrases");
  for (const PhraseEntry& p : phrases) {
    fmt::format_to(std::back_inserter(out), "{}\t{}\t{}\t{}\t{}\n", escape_field(p.code), escape_field(p.text),
                   p.weight, p.position, p.enabled ? "1" : "0");
  }
  return out;
}

Result<std::string> export_user_phrases(Store& store, std::string_view exported_at) {
  Result<std::vector<PhraseEntry>> all = store.list_phrases();
  if (!all) return std::unexpected(all.error());
  // System phrases are left out, so an import of this document brings in only the user's own rows.
  std::erase_if(*all, [](const PhraseEntry& e) { return e.is_system; });
  return write_qdict_phrases(*all, exported_at);
}

// A document with no such line is all header, since `substr` takes the `npos` from `find` as the
// rest of the text.
std::string_view qdict_header(std::string_view document) {
  return document.substr(0, document.find("\n---"));
}

// Tells two failures apart: no `kavelune_dict:` in the header at all, and no `version` line whose
// value is exactly 1. `version: 10` fails, since the whole trimmed rest is compared.
Result<void> check_qdict_header(std::string_view head) {
  if (head.find("kavelune_dict:") == std::string_view::npos) return fail("{}", kNotQdict);
  bool version_one = false;
  for_each_line(head, [&](std::string_view line) {
    std::string_view rest = trim(line);
    if (!rest.starts_with("version:")) return;
    while (rest.starts_with("version:")) rest.remove_prefix(8);
    if (trim(rest) == "1") version_one = true;
  });
  if (!version_one) return fail("{}", kBadVersion);
  return {};
}

// The first line with a value wins; a line that has the key but no value is passed over.
std::optional<std::string> qdict_header_value(std::string_view document, std::string_view key) {
  std::optional<std::string> found;
  for_each_line(qdict_header(document), [&](std::string_view line) {
    if (found) return;
    const std::string_view t = trim(line);
    // The colon must follow the key at once, so asking for `schema` does not match `schema_id: x`.
    if (!t.starts_with(key) || t.substr(key.size(), 1) != ":") return;
    const std::string_view rest = trim(t.substr(key.size() + 1));
    if (!rest.empty()) found = std::string(rest);
  });
  return found;
}

// Names come in the order of their first marker, each once; a marker without a name is ignored.
std::vector<std::string> qdict_section_names(std::string_view document) {
  std::vector<std::string> names;
  for_each_line(document, [&](std::string_view line) {
    if (!is_marker_line(line)) return;
    std::string name(trim(line.substr(kMarker.size())));
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  });
  return names;
}

// Gives a view into the document: nothing when no marker has this name, and an empty body when the
// marker is the last line and has no LF. Of two sections with the same name the first is used.
std::optional<std::string_view> qdict_section_body(std::string_view document, std::string_view section) {
  // Only a whole marker line opens a section, so that a row can never be taken for one.
  size_t line_start = 0;
  while (line_start <= document.size()) {
    const size_t lf = document.find('\n', line_start);
    const std::string_view line =
        document.substr(line_start, lf == std::string_view::npos ? std::string_view::npos : lf - line_start);
    if (is_marker_line(line) && trim(line.substr(kMarker.size())) == section) {
      if (lf == std::string_view::npos) return std::string_view();
      std::string_view body = document.substr(lf + 1);
      // The body ends at the next section marker line.
      size_t end = body.starts_with(kMarker) ? 0 : body.find(std::string("\n").append(kMarker));
      // `find` stops at the LF before the marker, and that LF belongs to the last row. For a body
      // of `a`, tab, `b`, LF and then a marker, it gives 3 and the body is 4 bytes long. At 0 the
      // section is empty and stays so.
      if (end != std::string_view::npos && end > 0) ++end;  // keep the row's LF out of the next marker
      return body.substr(0, end);
    }
    if (lf == std::string_view::npos) break;
    line_start = lf + 1;
  }
  return std::nullopt;
}

// Walks the header in two states: first looking for the section's own line, then for its
// `columns:` line. Indentation plays no part. The result is empty when the section or its columns
// are not declared, and the caller then uses the defaults.
std::vector<std::string> qdict_section_columns(std::string_view head, std::string_view section) {
  std::vector<std::string> columns;
  bool open = false, done = false;
  const std::string opener = std::string(section) + ":";
  for_each_line(head, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (done || t.empty()) return;
    if (!open) {
      // Compared as a whole line, so `words:` is not found in `temp_words:`.
      open = t == opener;
      return;
    }
    // Tested before the check for a trailing colon, because a bare `columns:` line would otherwise
    // be taken for the start of the next section.
    if (t.starts_with("columns:")) {
      std::string_view list = trim(t.substr(8));
      while (list.starts_with('[')) list.remove_prefix(1);
      while (list.ends_with(']')) list.remove_suffix(1);
      std::vector<std::string> names;
      while (true) {
        const size_t comma = list.find(',');
        const std::string_view name = trim(list.substr(0, comma));
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
      if (!names.empty()) {
        columns = std::move(names);
        done = true;
      }
    } else if (t.ends_with(':')) {
      // Another key opens before any columns were seen, so this section declares none; reading on
      // would pick up the columns of its neighbour.
      done = true;
    }
  });
  return columns;
}

// Reads any section laid out as words, by name. Two fields are enough for a row, and a missing
// weight or count reads as 0. A missing section gives no rows and no error.
Result<SectionRows<WordRow>> parse_word_section(std::string_view document, std::string_view name) {
  auto section = read_section(document, name, 2);
  if (!section) return std::unexpected(section.error());
  SectionRows<WordRow> out;
  if (!*section) return out;
  const Section& s = **section;
  out.skipped = s.skipped;
  out.rows.reserve(s.lines.size());
  for (const auto& f : s.lines) {
    out.rows.push_back(WordRow{unescape_field(s.value(f, "code")), unescape_field(s.value(f, "text")),
                               read_number<int32_t>(s.value(f, "weight")), read_number<uint32_t>(s.value(f, "count"))});
  }
  return out;
}

// Works like the word reader, but with a signed 64-bit `last_used`.
Result<SectionRows<FreqRow>> parse_freq_section(std::string_view document) {
  auto section = read_section(document, "freq", 2);
  if (!section) return std::unexpected(section.error());
  SectionRows<FreqRow> out;
  if (!*section) return out;
  const Section& s = **section;
  out.skipped = s.skipped;
  for (const auto& f : s.lines) {
    out.rows.push_back(FreqRow{unescape_field(s.value(f, "code")), unescape_field(s.value(f, "text")),
                               read_number<uint32_t>(s.value(f, "count")),
                               read_number<int64_t>(s.value(f, "last_used"))});
  }
  return out;
}

Result<SectionRows<ShadowRow>> parse_shadow_section(std::string_view document) {
  auto section = read_section(document, "shadow", 3);
  if (!section) return std::unexpected(section.error());
  SectionRows<ShadowRow> out;
  if (!*section) return out;
  const Section& s = **section;
  out.skipped = s.skipped;
  for (const auto& f : s.lines) {
    ShadowRow row{unescape_field(trim(s.value(f, "action"))), unescape_field(s.value(f, "code")),
                  unescape_field(s.value(f, "word")), 0, std::nullopt};
    // Other actions and rows without a code or word are added to the rows already skipped for
    // being too short, so `skipped` covers both.
    if ((row.action != "pin" && row.action != "del") || row.code.empty() || row.word.empty()) {
      ++out.skipped;
      continue;
    }
    // Only a pin has a position and a candidate; a `del` row keeps 0 and nothing, whatever its
    // last fields hold. An empty `cand_id` reads as nothing, since the writer prints an absent one
    // as empty.
    if (row.action == "pin") {
      row.position = read_number<int32_t>(s.value(f, "position"));
      std::string cand = unescape_field(s.value(f, "cand_id"));
      if (!cand.empty()) row.cand_id = std::move(cand);
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

Result<PhraseImportCounts> import_phrases(Store& store, std::string_view document) {
  // The 0 asks for as many fields as there are columns, so unlike the other readers this one skips
  // a row that leaves off its last fields.
  auto section = read_section(document, "phrases", 0);
  if (!section) return std::unexpected(section.error());
  if (!*section) return PhraseImportCounts{};
  const Section& s = **section;
  // Each row is stored in a transaction of its own, so an error ends the import with the earlier
  // rows already written. A repeated code and text is stored again, and the last one stays.
  for (const auto& f : s.lines) {
    const std::string code = unescape_field(s.value(f, "code"));
    const std::string text = unescape_field(s.value(f, "text"));
    const std::string_view enabled = trim(s.value(f, "enabled"));
    // Only `1` and `true`, in any letter case, enable a phrase; an empty or any other value
    // disables it.
    PhraseValue value{read_number<int32_t>(s.value(f, "weight")), read_number<int32_t>(s.value(f, "position")),
                      enabled == "1" || equals_ignoring_ascii_case(enabled, "true"), false, false};
    Result<std::optional<PhraseValue>> stored = store.get_phrase(code, text);
    if (!stored) return std::unexpected(stored.error());
    // The row becomes a user phrase here, so a second import no longer finds a system row. Taking
    // over the stored flag keeps the override marked the second time as well.
    value.overrides_system = *stored && ((*stored)->is_system || (*stored)->overrides_system);
    if (Result<void> put = store.put_phrase(code, text, value); !put) return std::unexpected(put.error());
  }
  // Reached only when every row was stored, so the number of rows read is the number imported,
  // repeats included.
  return PhraseImportCounts{s.lines.size(), s.skipped};
}

}  // namespace kavelune::store
