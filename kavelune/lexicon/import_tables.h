// kavelune/lexicon/import_tables.h: the further source files that a dictionary header names
// under `import_tables`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace YAML {
class Node;
}

namespace kavelune::lexicon {

// The value of the top-level key "import_tables" of a parsed header (tags looked through), or
// none when the header is no mapping or has no such key.
std::optional<YAML::Node> yaml_import_tables(const YAML::Node& header);

// "<name>.dict.yaml" in `folder`, or none when `name` could lead elsewhere (see
// is_confined_relative_path).
std::optional<std::filesystem::path> import_table_path(const std::filesystem::path& folder, std::string_view name);

// The header of a dictionary text: after the first "---" (from the start without one) up to
// the first "..." after that.
std::string_view dictionary_header(std::string_view text);

// The string items of the header's `import_tables` sequence, in order (repeats kept); nothing
// when the key is absent or no sequence. Fails with the parser's message when the header is no
// YAML document.
Result<std::vector<std::string>> import_table_names(std::string_view text);

}  // namespace kavelune::lexicon
