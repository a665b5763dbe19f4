// kavelune/config/config_load.h: building the effective configuration from the defaults and the
// two `config.toml` layers.
//
// Layers are merged as TOML tables, not as records: the defaults are written out as a table, the
// system and then the user file are merged into it key by key, two legacy keys are rewritten, and
// only then is the table read into a Config, which is migrated before it is handed out. Every
// call reads the files afresh; nothing is cached.
#pragma once

#include <filesystem>
#include <optional>

#include "kavelune/base/toml_fwd.h"

#include "kavelune/base/result.h"
#include "kavelune/config/config.h"

namespace kavelune::config {

// The folders the two layers live in; none leaves that layer out.
struct ConfigFolders {
  std::optional<std::filesystem::path> system;
  std::optional<std::filesystem::path> user;
};

// The process's system and user data folders.
ConfigFolders process_config_folders();

// The parsed file, or none (logged: absent at debug level, unreadable or invalid at info level).
std::optional<toml::table> read_config_layer(const std::filesystem::path& file);

// Tables merge key by key; anything else replaces what it meets whole (arrays included). The
// overlay's nodes are moved, so they keep their source positions.
void deep_merge_toml(toml::table& base, toml::table&& overlay);

// The defaults table merged with `folder`/config.toml (the defaults alone without a folder).
Result<toml::table> load_layer_table(const std::optional<std::filesystem::path>& folder);

// The defaults merged with the system layer; none when there is no system data folder or no
// system config.toml (the defaults alone are no baseline).
std::optional<toml::table> load_system_baseline(const std::optional<std::filesystem::path>& system_folder);
std::optional<toml::table> load_system_baseline();

// The effective configuration. A layer that is missing, unreadable or invalid TOML is skipped
// with its log line; a value of the wrong form fails the load with an error naming its key (and
// is logged, since callers fall back to the defaults).
Result<Config> load_config(const ConfigFolders& folders);
// The system layer from `system_folder`, the user layer from the user data folder.
Result<Config> load_config(const std::optional<std::filesystem::path>& system_folder);

}  // namespace kavelune::config
