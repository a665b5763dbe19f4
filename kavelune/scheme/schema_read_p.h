// kavelune/scheme/schema_read_p.h: the readers over toml++ values, for the loader and tests.
#pragma once

#include <string_view>

#include "kavelune/base/toml.h"

#include "kavelune/scheme/schema_read.h"

namespace kavelune::scheme::detail {

enum class ReadPath { loader, document };

// Reads the root table of a scheme file. `document_text` is the parsed text on the document
// path (errors get their line from it) and is unused on the loader path.
SchemaResult<Schema> schema_from_toml_map(const toml::table& root, ReadPath path,
                                          std::string_view document_text = {});

// A syntax error of the TOML reader in the positioned display form.
SchemaReadError syntax_error(const toml::parse_error& error, std::string_view text);

// Parses `text`; a syntax error comes back in the positioned form.
SchemaResult<toml::table> parse_toml(std::string_view text);

}  // namespace kavelune::scheme::detail
