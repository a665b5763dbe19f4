// kavelune/config/toml_json.h: configuration values between TOML (the files) and JSON (the
// settings pipes).
#pragma once

#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/base/toml_fwd.h"
#include "kavelune/config/toml_value.h"

namespace kavelune::config {

// Tables become objects (keys in byte order), a NaN or infinite float null, a date or time
// {"$__toml_private_datetime": its TOML text}.
Result<nlohmann::json> toml_to_json(const toml::node& value);

// How the JSON values without a TOML twin are taken.
struct JsonToToml {
  bool leave_out_nulls = false;        // else a null anywhere fails with `null_error`
  bool big_integers_as_float = true;   // an integer past the signed 64-bit range; else it fails
  std::string_view null_error = "不支持 null 配置值";
};

// The one JSON to TOML conversion: objects become tables (keys in byte order), numbers keep
// how they were written (5 an integer, 5.0 and 5e0 floats). Nesting deeper than 128 levels fails.
Result<std::unique_ptr<toml::node>> json_to_toml_node(const nlohmann::json& value, const JsonToToml& rules = {});

// A value a client sent, as it would be saved. Null, also inside an array or object, fails with
// "不支持 null 配置值"; an integer past the signed 64-bit range becomes the nearest float.
Result<TomlValue> json_to_toml(const nlohmann::json& value);

}  // namespace kavelune::config
