// kavelune/config/config_get.h: reading, setting and toggling one registered configuration value
// by its dotted key, as text (the command bar and the command line).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_registry.h"

namespace kavelune::config {

// Loads the configuration afresh (system layer from the system data folder when there is one)
// and returns a copy of the JSON value at the dotted key; a load failure is returned unchanged,
// a missing key fails with "配置缺少键 " and the key as given.
Result<nlohmann::json> config_get_json(std::string_view key);
Result<nlohmann::json> config_get_json(const ConfigFolders& folders, std::string_view key);

// The value of a registered key in the configuration loaded afresh from `folders`: a string as
// it is, anything else as compact JSON (members by name, floats widened to double, an integral
// double with ".0", a non-finite one null). Fails with "未登记的配置键: " and the key for a key
// the registry lacks, exact bytes compared.
Result<std::string> config_get_value(const ConfigFolders& folders, std::string_view key);

// Converts and checks `text` for the key's kind and saves it in the user layer of `folders`
// (removed there when it equals the system baseline). Nothing is reloaded here.
Result<void> config_set_value(const ConfigFolders& folders, std::string_view key, std::string_view text);

// The value after `current` for a bool key (exactly "true" gives "false", anything else "true")
// or an enum key (the next choice in registry order, the first after the last and for a text
// that is none of them); none for keys of other kinds.
std::optional<std::string> next_toggle_text(const ConfigKeySpec& spec, std::string_view current);

// Reads, steps and saves the key under the lock `config_set_value` takes, so two toggles at once
// never both start from the same old value; the new value's text.
Result<std::string> config_toggle_value(const ConfigFolders& folders, std::string_view key);

}  // namespace kavelune::config
