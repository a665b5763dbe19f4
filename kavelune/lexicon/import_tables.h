// kavelune/lexicon/import_tables.h: the further source files that a dictionary header names
// under `import_tables`.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace YAML {
class Node;
}

namespace kavelune::lexicon {

// The value of the top-level key "import_tables" of a parsed header (tags looked through), or
// none when the header is no mapping or has no such key.
std::optional<YAML::Node> yaml_import_tables(const YAML::Node& header);

// "<name>.dict.yaml" in `folder`, or none when `name` could lead elsewhere: empty, absolute on
// either system, with a drive or stream colon, or with a ".." component.
std::optional<std::filesystem::path> import_table_path(const std::filesystem::path& folder, std::string_view name);

// The import tables of the dictionary file `main` whose text is `text`: its header (after the
// first "---" up to the next "...") read as YAML, each string item resolved beside `main`.
// Unsafe names and missing files are skipped with a warning; an unparsable header gives none.
std::vector<std::filesystem::path> read_import_tables(std::string_view text, const std::filesystem::path& main);

}  // namespace kavelune::lexicon
