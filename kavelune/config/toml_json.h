// kavelune/config/toml_json.h: configuration values between TOML (the files) and JSON (the
// settings pipes).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/base/toml_fwd.h"
#include "kavelune/config/toml_value.h"

namespace kavelune::config {

// Tables become objects (keys in byte order), a NaN or infinite float null, a date or time
// {"$__toml_private_datetime": its TOML text}.
Result<nlohmann::json> toml_to_json(const toml::node& value);

// A value a client sent, as it would be saved. Null, also inside an array or object, fails with
// "不支持 null 配置值"; an integer past the signed 64-bit range becomes the nearest float.
Result<TomlValue> json_to_toml(const nlohmann::json& value);

}  // namespace kavelune::config
