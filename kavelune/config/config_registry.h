// kavelune/config/config_registry.h: the dotted configuration keys that may be read and set one
// by one from outside the files (control methods, the command line, the command bar), each with
// the kind of value it takes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kavelune/base/toml_fwd.h"

#include "kavelune/base/result.h"
#include "kavelune/config/toml_value.h"

namespace kavelune::config {

enum class ConfigValueKind : uint8_t {
  bool_ = 0,
  int_ = 1,
  float_ = 2,     // a float or an integer
  string = 3,
  enum_ = 4,      // a string equal to one of the key's choices
  string_list = 5,
  map = 6,        // a table
  array = 7,      // elements of any kind
};

// "bool", "int", "float", "string", "enum", "string[]", "map", "array".
std::string_view config_value_kind_name(ConfigValueKind kind);

struct ConfigKeySpec {
  std::string_view key;
  ConfigValueKind kind;
  std::span<const std::string_view> choices;  // enum keys only; may hold the empty text
};

// All keys, in the fixed order `config.schema` lists them.
std::span<const ConfigKeySpec> config_key_registry();

// Exact, case-sensitive comparison.
bool is_registered_config_key(std::string_view key);
const ConfigKeySpec* find_config_key(std::string_view key);

struct ConfigValueError {
  struct UnregisteredKey {
    friend bool operator==(const UnregisteredKey&, const UnregisteredKey&) = default;
  };
  struct TypeMismatch {
    std::string expected;
    std::string actual;  // "string", "int", "float", "bool", "datetime", "array", "table"
    friend bool operator==(const TypeMismatch&, const TypeMismatch&) = default;
  };
  struct NotAllowed {
    std::string value;
    std::vector<std::string> choices;
    friend bool operator==(const NotAllowed&, const NotAllowed&) = default;
  };
  std::variant<UnregisteredKey, TypeMismatch, NotAllowed> error;
  friend bool operator==(const ConfigValueError&, const ConfigValueError&) = default;
};

std::string fmt_config_value_error(const ConfigValueError& error);

// A text typed by a user as a value of the key's kind; maps and arrays are given as JSON.
Result<TomlValue> parse_config_value(std::string_view key, std::string_view text);

// Whether `value` has the key's kind (and, for an enum, is one of its choices).
std::expected<void, ConfigValueError> check_config_value(std::string_view key, const toml::node& value);

// Appends the leaves of `value` under `prefix` (dotted keys, entries in ascending key order); a
// non-table value and an empty table are leaves of their own.
void flatten_toml_table(std::string_view prefix, const toml::node& value,
                        std::vector<std::pair<std::string, TomlValue>>& out);

}  // namespace kavelune::config
