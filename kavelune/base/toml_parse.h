// kavelune/base/toml_parse.h: the one way this program parses a TOML document.
//
// toml++ bounds the nesting of arrays and inline tables, but not that of tables made by dotted
// keys and headers: "[a.a.a.…]" 100,000 keys deep builds a tree that toml++ takes apart (and
// prints) by recursion, which runs out of stack. Every reader of a TOML text parses through
// here, so such a document is refused before toml++ sees it.
#pragma once

#include <cstddef>
#include <string_view>

#include "kavelune/base/toml.h"

namespace kavelune {

// Tables, arrays and inline tables below the root, counted along any one path: every key of a
// dotted key is one level, every key of a header two (it may name an array of tables, which is
// the array and its last table), an array or inline table value one.
inline constexpr size_t kMaxTomlDepth = 128;
// No text of ours is near this; it keeps what toml++ builds from a file in bounds.
inline constexpr size_t kMaxTomlBytes = 16 * 1024 * 1024;

// The deepest level any value of `text` would stand at, by a scan that follows strings,
// comments, headers and keys the way the parser does; it stops counting once past `stop_at`
// and then gives a number above it. For a document that parses, no node of its tree lies
// deeper than this.
struct TomlDepthScan {
  size_t depth = 0;
  // Where the scan was when it passed `stop_at` (1-based; the column counted in characters).
  size_t line = 0;
  size_t column = 0;
};
TomlDepthScan scan_toml_depth(std::string_view text, size_t stop_at = kMaxTomlDepth);

// toml::parse with the two bounds above checked first; breaking one throws toml::parse_error
// like any syntax error ("nested deeper than 128 levels", "document larger than 16 MiB"),
// positioned where the scan passed the bound. `source_path` is passed on to toml++ for its
// messages.
toml::table parse_toml_document(std::string_view text, std::string_view source_path = {});

}  // namespace kavelune
