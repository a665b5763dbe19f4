// kavelune/scheme/schema_read.h: reading a scheme file into a `Schema`.
//
// Two paths share the field rules. The loader path reads the plain value tree that
// `load_schema` builds (keys visited in byte order, date-times taken as their text, errors
// without positions); the document path reads a parsed document as written (keys in document
// order, errors pointing into the text). Reading checks kinds only: no text is compared with a
// list of allowed values, no path is looked at.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/scheme/schema.h"

namespace kavelune::scheme {

// Where in the document an error points: 1-based line and column (the column counted in
// characters), the whole text of that line and how many characters the offending text covers.
struct TextPosition {
  size_t line = 0;
  size_t column = 0;
  std::string line_text;
  size_t width = 1;
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The first failure of a read: e.g. "invalid type: integer `2`, expected a string" at the key
// path {"schema", "version"}; array positions are not part of the path.
struct SchemaReadError {
  std::string message;
  std::vector<std::string> key_path;
  std::optional<TextPosition> position;

  // Without a position: the message and, for a non-empty path, "in `a.b`"; with one, the
  // "TOML parse error at line L, column C" block with the line and a caret under the text.
  // Every line ends with a line feed.
  std::string display() const;
  std::string dotted_path() const;
  friend bool operator==(const SchemaReadError&, const SchemaReadError&) = default;
};

template <typename T>
using SchemaResult = std::expected<T, SchemaReadError>;

// The document path: parses `text` as a TOML document and reads its root table. Used by the
// scheme package collection and the dictionary weight check.
SchemaResult<Schema> schema_from_toml_text(std::string_view text);

// The loader path over a text: parses it into the plain tree and reads that, as `load_schema`
// does after merging the override.
SchemaResult<Schema> schema_from_tree_text(std::string_view text);

}  // namespace kavelune::scheme
