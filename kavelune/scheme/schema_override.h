// kavelune/scheme/schema_override.h: the user's per-scheme override files, as TOML trees.
// (Kept apart from schema_load.h so that only the units that handle trees include toml++.)
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "kavelune/base/toml.h"

namespace kavelune::scheme {

// The parsed `<overrides_dir>/<id>.toml`, or none: no such file (silently), or a file that
// cannot be read, is not UTF-8 or is not valid TOML (logged, then ignored).
std::optional<toml::table> load_schema_override(std::string_view id,
                                                const std::filesystem::path& overrides_dir);

// Folds `override_table` into the parsed scheme file: tables merge key by key, every other
// value replaces the target whole (arrays such as `encoder.rules` included). A `dictionaries`
// array only switches `enabled` of the target's dictionaries that have the same text `id`;
// it never adds, removes or reorders them.
void merge_schema_override(toml::table& target, const toml::table& override_table);

}  // namespace kavelune::scheme
