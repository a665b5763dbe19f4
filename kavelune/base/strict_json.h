// kavelune/base/strict_json.h: JSON read strictly, with the reader's position for error texts.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune {

// Like nlohmann's parser, but a key given twice in one object is an error rather than the
// last one winning. Whitespace may surround the value; anything else after it fails. Objects at
// nesting depth `lenient_depth` (0 = the root) keep the later of a repeated key instead.
Result<nlohmann::json> parse_strict_json(std::string_view text, int lenient_depth = -1);

// "integer", "string", ... for the error texts.
std::string_view json_kind(const nlohmann::json& value);

// Where the reader stood, in bytes read from the start of the text, as `read_json_value` went:
// for each member of the root object and element of the root array, before its first byte and
// after its last.
struct JsonPositions {
  struct Span {
    size_t begin = 0;
    size_t end = 0;
  };
  struct Member {
    std::string key;
    size_t value_begin = 0;
    size_t value_end = 0;
  };
  std::vector<Member> root_members;  // in text order
  std::vector<Span> root_elements;
  size_t end = 0;  // after the root value
};

struct JsonReadError {
  std::string message;  // "duplicate field `id`", "EOF while parsing a value", ...
  size_t offset = 0;    // bytes read when the error was found
};

// Reads the one JSON value at the start of `text` (after whitespace) and stops behind it; what
// follows is the caller's. Keys are strict as above at every depth; nesting deeper than
// `max_depth` brackets fails with "recursion limit exceeded".
std::expected<nlohmann::json, JsonReadError> read_json_value(std::string_view text, int max_depth,
                                                             JsonPositions* positions = nullptr);

struct LineColumn {
  size_t line = 1;
  size_t column = 0;  // bytes read on that line: the column of the last byte read
};
LineColumn line_column(std::string_view text, size_t offset);

}  // namespace kavelune
