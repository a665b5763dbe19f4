// kavelune/config/config_get.h: one configuration value as JSON, for the command line.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::config {

// Loads the configuration afresh (system layer from the system data folder when there is one)
// and returns a copy of the JSON value at the dotted key; a load failure is returned unchanged,
// a missing key fails with "配置缺少键 " and the key as given.
Result<nlohmann::json> config_get_json(std::string_view key);

}  // namespace kavelune::config
