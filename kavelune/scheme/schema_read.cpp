// kavelune/scheme/schema_read.cpp
#include "kavelune/scheme/schema_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "kavelune/base/found_text.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/toml_text.h"
#include "kavelune/base/utf8.h"
#include "kavelune/scheme/schema_fields_p.h"
#include "kavelune/scheme/schema_read_p.h"

namespace kavelune::scheme {

using detail::IsSection;
using detail::ReadPath;
using detail::Section;

namespace {

// Passed down through the readers. `text` is a view used to quote the line of an error on the
// document path, so the text must outlive the read.
struct Ctx {
  ReadPath path;
  std::string_view text;
  bool document() const { return path == ReadPath::document; }
};

// An error on its way out: the key path grows at the front as it passes each table.
struct Err {
  std::string message;
  std::vector<std::string> path;
  std::optional<toml::source_region> where;
};

template <typename T>
using R = std::expected<T, Err>;

// Starts with neither path nor place; the enclosing readers add them while the error passes
// outward.
std::unexpected<Err> err(std::string message) { return std::unexpected(Err{std::move(message), {}, {}}); }

bool has_source(const toml::source_region& region) { return region.begin.line != 0; }

bool is_datetime(const toml::node& node) { return is_toml_datetime(node); }

std::unexpected<Err> wrong_kind(const toml::node& node, const Ctx& ctx, std::string_view expected) {
  // The document presents a date-time as a table of one internal key.
  const FoundForm form{QuoteForm::bytes, FloatForm::general, !ctx.document()};
  return err(invalid_type_message(found_text(node, form), expected));
}

// Gives an error without a position the place of `node` (document path only).
void locate(Err& error, const toml::node& node, const Ctx& ctx, const toml::key* key = nullptr) {
  // The first place recorded is kept. Inner readers run first, so the error points at the
  // innermost value and not at the table around it.
  if (!ctx.document() || error.where) return;
  if (has_source(node.source())) {
    error.where = node.source();
  } else if (key && has_source(key->source())) {
    error.where = key->source();
  }
}

// Declared without a body, so a field of a type that has no specialization stops the build.
template <typename T>
struct Reader;

template <>
struct Reader<std::string> {
  static R<std::string> read(const toml::node& node, const Ctx& ctx) {
    if (const auto* s = node.as_string()) return s->get();
    // The loader path takes an unquoted date-time as its text. On the document path it counts as a
    // table, and the error below says so.
    if (is_datetime(node) && !ctx.document()) return datetime_text(node);
    return wrong_kind(node, ctx, "a string");
  }
};

template <>
struct Reader<bool> {
  static R<bool> read(const toml::node& node, const Ctx& ctx) {
    if (const auto* b = node.as_boolean()) return b->get();
    return wrong_kind(node, ctx, "a boolean");
  }
};

// Reads a TOML integer, an int64, into a narrower or unsigned type. For uint64_t the lower limit
// is 0, which refuses -1, and the upper test is skipped: any non-negative int64 fits, and the cast
// maximum would turn into -1 and refuse everything. For int32_t, 2147483648 fails against
// 2147483647.
template <typename Int>
R<Int> read_integer(const toml::node& node, const Ctx& ctx, std::string_view expected) {
  const auto* i = node.as_integer();
  if (!i) return wrong_kind(node, ctx, expected);
  const int64_t value = i->get();
  if (value < static_cast<int64_t>(std::numeric_limits<Int>::min()) ||
      (std::is_signed_v<Int> && value > static_cast<int64_t>(std::numeric_limits<Int>::max()))) {
    return err(fmt::format("invalid value: integer `{}`, expected {}", value, expected));
  }
  return static_cast<Int>(value);
}

template <>
struct Reader<uint64_t> {
  static R<uint64_t> read(const toml::node& node, const Ctx& ctx) {
    return read_integer<uint64_t>(node, ctx, "usize");
  }
};
template <>
struct Reader<int32_t> {
  static R<int32_t> read(const toml::node& node, const Ctx& ctx) {
    return read_integer<int32_t>(node, ctx, "i32");
  }
};
template <>
struct Reader<int64_t> {
  static R<int64_t> read(const toml::node& node, const Ctx& ctx) {
    return read_integer<int64_t>(node, ctx, "i64");
  }
};

template <>
struct Reader<double> {
  static R<double> read(const toml::node& node, const Ctx& ctx) {
    if (const auto* f = node.as_floating_point()) return f->get();
    // Whole numbers are accepted, so 30 reads as 30.0; beyond 2^53 the nearest double is taken.
    if (const auto* i = node.as_integer()) return static_cast<double>(i->get());
    return wrong_kind(node, ctx, "f64");
  }
};

// Reached when the key is present, so a result always holds a value, even an empty string. An
// absent key leaves the field at its default without coming here.
template <typename T>
struct Reader<std::optional<T>> {
  static R<std::optional<T>> read(const toml::node& node, const Ctx& ctx) {
    auto value = Reader<T>::read(node, ctx);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>(std::move(*value));
  }
};

// Ends at the first bad element. Its place is recorded, but no index joins the key path, which
// holds table keys alone.
template <typename T>
struct Reader<std::vector<T>> {
  static R<std::vector<T>> read(const toml::node& node, const Ctx& ctx) {
    const auto* array = node.as_array();
    if (!array) return wrong_kind(node, ctx, "a sequence");
    std::vector<T> out;
    out.reserve(array->size());
    for (const toml::node& element : *array) {
      auto value = Reader<T>::read(element, ctx);
      if (!value) {
        locate(value.error(), element, ctx);
        return std::unexpected(std::move(value.error()));
      }
      out.push_back(std::move(*value));
    }
    return out;
  }
};

// A table's entries in the order the path visits them: byte order of the keys in the plain
// tree (toml++ keeps tables sorted so), document order on the document path.
std::vector<std::pair<const toml::key*, const toml::node*>> entries_of(const toml::table& table,
                                                                      const Ctx& ctx) {
  // The pointers refer into `table`, which must stay unchanged while the list is in use.
  std::vector<std::pair<const toml::key*, const toml::node*>> out;
  out.reserve(table.size());
  for (const auto& [key, value] : table) out.emplace_back(&key, &value);
  // Reading stops at the first failure, so this order decides which of several errors in a table
  // is reported: on the document path, the one written first.
  if (ctx.document()) {
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      const auto& pa = a.first->source().begin;
      const auto& pb = b.first->source().begin;
      return std::pair(pa.line, pa.column) < std::pair(pb.line, pb.column);
    });
  }
  return out;
}

template <>
struct Reader<std::map<std::string, std::string>> {
  static R<std::map<std::string, std::string>> read(const toml::node& node, const Ctx& ctx) {
    std::map<std::string, std::string> out;
    if (const auto* table = node.as_table()) {
      for (const auto& [key, value] : entries_of(*table, ctx)) {
        auto text = Reader<std::string>::read(*value, ctx);
        if (!text) {
          // The key goes to the front, since the enclosing tables will put theirs before it in
          // turn.
          text.error().path.insert(text.error().path.begin(), std::string(key->str()));
          locate(text.error(), *value, ctx, key);
          return std::unexpected(std::move(text.error()));
        }
        out.emplace(std::string(key->str()), std::move(*text));
      }
      return out;
    }
    // Follows the document's view of a date-time: a map with one entry, its internal key leading
    // to the text.
    if (is_datetime(node) && ctx.document()) {
      out.emplace("$__toml_private_datetime", datetime_text(node));
      return out;
    }
    return wrong_kind(node, ctx, "a map");
  }
};

R<CandidateLayout> layout_named(std::string_view name) {
  if (auto layout = config::enum_from_name<CandidateLayout>(name)) return *layout;
  return err(fmt::format("unknown variant `{}`, expected one of `follow`, `vertical`, `horizontal`", name));
}

// Expects a node that is neither table nor array; the caller has ruled both out, which leaves the
// date and time kinds for the last line.
std::string_view kind_word(const toml::node& node) {
  if (node.is_string()) return "string";
  if (node.is_integer()) return "integer";
  if (node.is_floating_point()) return "float";
  if (node.is_boolean()) return "boolean";
  return "datetime";
}

// Besides a plain name, a table with a single key is accepted, the key being the name and its
// value an empty table or array: `{ vertical = {} }` reads like "vertical".
template <>
struct Reader<CandidateLayout> {
  static R<CandidateLayout> read(const toml::node& node, const Ctx& ctx) {
    if (const auto* s = node.as_string()) return layout_named(s->get());
    if (is_datetime(node) && !ctx.document()) return layout_named(datetime_text(node));
    if (const auto* table = node.as_table()) {
      if (table->empty()) return err("wanted exactly 1 element, found 0 elements");
      if (table->size() > 1) return err("wanted exactly 1 element, more than 1 element");
      const auto entry = table->begin();  // its proxy pair lives inside the iterator
      const toml::key& key = entry->first;
      const toml::node& value = entry->second;
      auto layout = layout_named(key.str());
      if (!layout) {
        // The name at fault is the key, so the error is placed there; locate() later leaves it
        // alone because a place is already set.
        if (ctx.document() && has_source(key.source())) layout.error().where = key.source();
        return layout;
      }
      if (const auto* inner = value.as_table()) {
        if (!inner->empty()) return err("expected empty table");
      } else if (const auto* inner_array = value.as_array()) {
        if (!inner_array->empty()) return err("expected empty array");
      } else {
        return err(fmt::format("expected table, found {}", kind_word(value)));
      }
      return layout;
    }
    if (ctx.document()) return err("wanted string or table");
    return err("invalid type: unit variant, expected string only");
  }
};

template <typename S>
constexpr size_t field_count_of = field_count(Section<S>::fields);

// Starts from the default S and fills the fields named in the table. A key that matches no field
// is skipped without an error, and a field without a key keeps its default.
template <typename S>
R<S> read_section_map(const toml::table& table, const Ctx& ctx) {
  S out{};
  std::array<bool, field_count_of<S>> seen{};
  for (const auto& [key, value] : entries_of(table, ctx)) {
    std::optional<Err> failure;
    for_each_field(Section<S>::fields, [&](size_t index, const auto& field) {
      // The callback has no way to end the walk over the fields, so after a failure the remaining
      // calls return at once.
      if (key->str() != field.key || failure) return;
      if (seen[index]) {
        failure = Err{fmt::format("duplicate field `{}`", field.key), {}, {}};
        return;
      }
      seen[index] = true;
      using T = std::remove_cvref_t<decltype(out.*(field.member))>;
      auto read = Reader<T>::read(*value, ctx);
      if (read) {
        out.*(field.member) = std::move(*read);
      } else {
        failure = std::move(read.error());
      }
    });
    if (failure) {
      // For `hidden = "yes"` under [schema], the section reader puts in "hidden" and the root
      // reader then puts "schema" before it, giving `schema.hidden`.
      failure->path.insert(failure->path.begin(), std::string(key->str()));
      locate(*failure, *value, ctx, key);
      return std::unexpected(std::move(*failure));
    }
  }
  return out;
}

// Reads a section written as an array: the first element fills the first listed field, and so on.
// A short array leaves the later fields at their defaults. Surplus elements are an error on the
// loader path and ignored on the document path.
template <typename S>
R<S> read_section_seq(const toml::array& array, const Ctx& ctx) {
  if (!ctx.document() && array.size() > field_count_of<S>) {
    return err(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
  }
  S out{};
  std::optional<Err> failure;
  for_each_field(Section<S>::fields, [&](size_t index, const auto& field) {
    if (index >= array.size() || failure) return;
    using T = std::remove_cvref_t<decltype(out.*(field.member))>;
    const toml::node& element = *array.get(index);
    auto read = Reader<T>::read(element, ctx);
    if (read) {
      out.*(field.member) = std::move(*read);
    } else {
      failure = std::move(read.error());
      locate(*failure, element, ctx);
    }
  });
  if (failure) return std::unexpected(std::move(*failure));
  return out;
}

// Sections nest through this reader: a field that is itself a section comes back here from
// read_section_map, one level deeper.
template <typename S>
  requires IsSection<S>
struct Reader<S> {
  static R<S> read(const toml::node& node, const Ctx& ctx) {
    if (const auto* table = node.as_table()) return read_section_map<S>(*table, ctx);
    if (const auto* array = node.as_array()) return read_section_seq<S>(*array, ctx);
    // The document presents a date-time as a table of one internal key, which no field names.
    if (is_datetime(node) && ctx.document()) return S{};
    return wrong_kind(node, ctx, fmt::format("struct {}", Section<S>::name));
  }
};

// Turns a toml++ region into the line to quote and the width to mark. On a line of 14 characters,
// a region from column 10 to 15 has room 14 + 1 - 10 = 5 and width 5. A region that runs on to
// later lines is cut at the end of its first line, and the width is at least 1 so that something
// is marked.
TextPosition position_of(const toml::source_region& where, std::string_view text) {
  TextPosition pos;
  pos.line = where.begin.line;
  pos.column = std::max<size_t>(where.begin.column, 1);
  pos.line_text = std::string(text_line(text, pos.line));
  // Columns count characters, not bytes, so a Chinese character of three UTF-8 bytes must add 1.
  const size_t line_chars = decode_utf8(pos.line_text).size();
  // The values are unsigned; the test avoids wrapping when the column lies beyond the line.
  const size_t room = line_chars + 1 > pos.column ? line_chars + 1 - pos.column : 0;
  size_t width = 1;
  if (where.end.line > where.begin.line) {
    width = room;  // the rest of the line
  } else if (where.end.line == where.begin.line && where.end.column > where.begin.column) {
    width = std::min<size_t>(where.end.column - where.begin.column, room);
  }
  pos.width = std::max<size_t>(width, 1);
  return pos;
}

SchemaReadError to_public(Err error, const Ctx& ctx) {
  SchemaReadError out{std::move(error.message), std::move(error.path), std::nullopt};
  if (ctx.document() && error.where) out.position = position_of(*error.where, ctx.text);
  return out;
}

// toml++ words a key written twice as a redefinition; the scheme tools have always said
// "duplicate key", naming the table the key is in.
std::optional<std::string> duplicate_key_message(std::string_view description, std::string_view text,
                                                 size_t line) {
  // Tied to the wording of toml++. If the phrase is not found, the result is none and the
  // library's own message is kept.
  constexpr std::string_view kPrefix = "cannot redefine existing ";
  const size_t at = description.find(kPrefix);
  if (at == std::string_view::npos) return std::nullopt;
  description = description.substr(at);
  // Messages with " as " say that a key is being reused as something else, which is not a plain
  // duplicate.
  if (description.find(" as ") != std::string_view::npos) return std::nullopt;
  const size_t open = description.find('\'');
  // Searching from the end keeps quotes inside the key as part of it.
  const size_t close = description.rfind('\'');
  if (open == std::string_view::npos || close <= open) return std::nullopt;
  std::string_view written = description.substr(open + 1, close - open - 1);
  std::string table;
  for (size_t n = line; n-- > 1;) {
    std::string_view header = trim(text_line(text, n));
    if (!header.starts_with('[')) continue;
    const size_t depth = header.starts_with("[[") ? 2 : 1;
    const size_t end = header.find(']');
    if (end == std::string_view::npos || end < depth) break;
    // For "[[encoder.rules]]" the depth is 2, and the text up to the first "]" is "encoder.rules".
    table = std::string(trim(header.substr(depth, end - depth)));
    break;
  }
  std::string_view key = written;
  // The front part of a dotted key belongs to the table name: `a.b` under [t] is reported as key
  // `b` in table `t.a`.
  if (const size_t dot = written.rfind('.'); dot != std::string_view::npos) {
    if (!table.empty()) table += '.';
    table += std::string(trim(written.substr(0, dot)));
    key = trim(written.substr(dot + 1));
  }
  if (table.empty()) return fmt::format("duplicate key `{}` in document root", key);
  return fmt::format("duplicate key `{}` in table `{}`", key, table);
}

}  // namespace

std::string SchemaReadError::dotted_path() const {
  std::string out;
  for (const auto& key : key_path) {
    if (!out.empty()) out += '.';
    out += key;
  }
  return out;
}

std::string SchemaReadError::display() const {
  // An error without a position gives the message and, below it, "in `schema.hidden`"; the second
  // line is left out when there is no key path. With a position, the quoted source line takes the
  // place of the key path.
  if (!position) {
    std::string out = message + "\n";
    if (!key_path.empty()) out += fmt::format("in `{}`\n", dotted_path());
    return out;
  }
  return toml_error_layout(position->line, position->column, position->line_text, position->width, message);
}

namespace detail {

SchemaReadError syntax_error(const toml::parse_error& error, std::string_view text) {
  const toml::source_region& where = error.source();
  std::string message(error.description());
  // Reworded before the result is built, as toml++ gives the line needed to find the enclosing
  // table.
  if (auto duplicate = duplicate_key_message(message, text, where.begin.line)) message = std::move(*duplicate);
  SchemaReadError out{std::move(message), {}, std::nullopt};
  if (has_source(where)) {
    toml::source_region point = where;
    point.end = point.begin;  // the reader points at one place; the caret marks one character
    out.position = position_of(point, text);
  }
  return out;
}

// Turns the parse_error thrown by toml++ into an error value, so callers handle syntax errors like
// type errors. Exceptions of other types pass through.
SchemaResult<toml::table> parse_toml(std::string_view text) {
  try {
    return parse_toml_document(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected(syntax_error(error, text));
  }
}

// Starts at the root table, which adds no name of its own, so key paths begin with the top-level
// key. `document_text` matters on the document path, where it must be the text `root` was parsed
// from; otherwise the quoted lines would not fit the positions.
SchemaResult<Schema> schema_from_toml_map(const toml::table& root, ReadPath path,
                                          std::string_view document_text) {
  const Ctx ctx{path, document_text};
  auto schema = read_section_map<Schema>(root, ctx);
  if (!schema) return std::unexpected(to_public(std::move(schema.error()), ctx));
  return std::move(*schema);
}

}  // namespace detail

// A syntax error carries its own position already and is returned as it is. The text is passed on
// a second time so that type errors can quote their line.
SchemaResult<Schema> schema_from_toml_text(std::string_view text) {
  auto root = detail::parse_toml(text);
  if (!root) return std::unexpected(std::move(root.error()));
  return detail::schema_from_toml_map(*root, ReadPath::document, text);
}

// Differs from the function above in the reading path: key paths instead of positions, date-times
// taken as text, and entries visited in key order. This is how load_schema reads a scheme, minus
// the override.
SchemaResult<Schema> schema_from_tree_text(std::string_view text) {
  auto root = detail::parse_toml(text);
  if (!root) return std::unexpected(std::move(root.error()));
  return detail::schema_from_toml_map(*root, ReadPath::loader);
}

}  // namespace kavelune::scheme
