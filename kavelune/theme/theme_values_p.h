// kavelune/theme/theme_values_p.h: the plain value readers of the typed reading (text, boolean,
// 32-bit integer and float) and the wording of their errors, which follows the configuration
// reader's ("invalid type: integer `3`, expected a string"). Only theme_read.cpp includes it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/toml_fwd.h"

namespace kavelune::theme::detail {

// A reading error on its way out: the key path grows at the front as it passes each table.
struct ReadError {
  std::string message;
  std::vector<std::string> key_path;
};

template <typename T>
using ReadResult = std::expected<T, ReadError>;

ReadError invalid_type(const toml::node& node, std::string_view expected);

ReadResult<std::string> read_string(const toml::node& node);  // a date-time as its TOML text
ReadResult<bool> read_bool(const toml::node& node);
ReadResult<int32_t> read_i32(const toml::node& node);
ReadResult<float> read_f32(const toml::node& node);  // a float narrowed, or an integer

// The nearest 32-bit float; past the range it is infinite.
float nearest_float(double value);

}  // namespace kavelune::theme::detail
