// kavelune/config/config_save.h: saving single values into the user layer of config.toml.
//
// The user layer stays minimal: a registered key set back to what the system layer gives anyway
// is removed from the user file instead of written. After each successful save the change hook,
// if one is installed, is told which key changed.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/toml_fwd.h"

#include "kavelune/base/result.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/toml_value.h"

namespace kavelune::config {

using KeyPath = std::vector<std::string>;  // outermost segment first; segments are not split

// "ui.candidate.per_page" as its segments, split at every dot (empty segments kept).
KeyPath split_config_key(std::string_view key);
using ConfigChangedHook = std::function<void(const KeyPath& path, const TomlValue& value)>;

// Saves `value` at `path` in `folders.user`/config.toml, comparing it with the baseline of
// `folders.system`. The whole file is rewritten through "config.toml.tmp" and a rename, under one
// process-wide lock. Refused, with the file left as it is: an existing file that cannot be read
// or is not valid TOML, and a value with which a configuration that loads now would no longer
// load (a negative page size, a map of numbers for a map of texts). The hook runs on the calling
// thread after the rename, also when the value was removed as equal to the baseline.
Result<void> set_user_value(const ConfigFolders& folders, const KeyPath& path, const TomlValue& value);
struct UserValue {
  KeyPath path;
  TomlValue value;
};
// Saves every item as `set_user_value` does, in one replacement of the file: when one is refused
// nothing is written. The hook runs for each item in order after the rename.
Result<void> set_user_values(const ConfigFolders& folders, std::span<const UserValue> items);

// The same in the process's data folders.
Result<void> set_user_value(const KeyPath& path, const TomlValue& value);
Result<void> set_user_string_value(const KeyPath& path, std::string_view text);

// The first installation wins; later ones are dropped. Thread-safe.
void install_config_changed_hook(ConfigChangedHook hook);

// Intermediate segments that are missing are created as tables, and one that holds another kind
// of value is replaced by a table. `path` must not be empty.
void set_value_at_path(toml::table& table, const KeyPath& path, TomlValue value);
// Whether a value was removed; tables emptied by the removal are removed too, upwards.
bool remove_value_at_path(toml::table& table, std::span<const std::string> path);
// The path of every leaf (a non-table value or an empty table) in ascending key order.
void collect_leaf_paths(const toml::node& value, KeyPath& stack, std::vector<KeyPath>& out);

}  // namespace kavelune::config
