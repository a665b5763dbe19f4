// kavelune/scheme/schema_load.h: finding a scheme by id and loading it with the user's override.
//
// Folders come in as parameters: the installation data folder (its `schemas` holds the shipped
// scheme files), the user data folder (its `schemas` wins over the installed one) and the
// overrides folder (`schema_overrides` under the user data folder, one `<id>.toml` per changed
// scheme). Nothing is cached; every call reads the files again.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "kavelune/base/confined_path.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::scheme {

inline constexpr std::string_view kSchemaLogTarget = "kavelune_engine::manager";

// True when `id` may become part of a file name: not empty, no "/", "\" or ":", no "..", no
// NUL, and not a Windows device name (CON, NUL, COM1, LPT1... with or without an extension).
bool is_plain_schema_id(std::string_view id);

// The one rule for what a relative path read from a data file may name (kavelune/base).
using kavelune::is_confined_relative_path;

// The scheme file to read for `file_name`: the user's `schemas/<file_name>` when the user data
// folder is known and holds it as a regular file (the choice is logged), else the installed
// path, whether or not it exists.
std::filesystem::path resolve_schema_file(std::string_view file_name,
                                          const std::filesystem::path& install_data_dir,
                                          const std::optional<std::filesystem::path>& user_data_dir);

// A file named inside a scheme file (a dictionary, the split-character table or its font, an
// imported table), resolved like a scheme file. Only a relative path that stays inside the
// scheme folders is accepted: no absolute or drive path, no "..", no ":" and no device name;
// anything else gives none, so a scheme file cannot reach outside the folders.
std::optional<std::filesystem::path> resolve_schema_resource(
    std::string_view relative, const std::optional<std::filesystem::path>& install_data_dir,
    const std::optional<std::filesystem::path>& user_data_dir);

// Reads `<id>.schema.toml`, folds in `<overrides_dir>/<id>.toml` and reads the `Schema` by the
// loader path. Never fails towards the caller: a scheme that cannot be loaded gives none after
// a warning (none without an installation folder, silently).
std::optional<Schema> load_schema(std::string_view id,
                                  const std::optional<std::filesystem::path>& install_data_dir,
                                  const std::optional<std::filesystem::path>& overrides_dir,
                                  const std::optional<std::filesystem::path>& user_data_dir);

}  // namespace kavelune::scheme
