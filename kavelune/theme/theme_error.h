// kavelune/theme/theme_error.h: the error value of every theme operation.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::theme {

struct ThemeError {
  // The whole text a caller logs or shows; for an error of the typed reading it already names
  // the key path.
  std::string message;
  // For an error of the typed reading: the keys from the document root to the failing value,
  // outermost first. Empty for every other error.
  std::vector<std::string> key_path;

  Error to_error() const { return Error{message}; }
  friend bool operator==(const ThemeError&, const ThemeError&) = default;
};

template <typename T>
using ThemeResult = std::expected<T, ThemeError>;

ThemeError theme_error(std::string message);

// The import check's two errors: "TOML 解析失败: {}" over the reader's syntax message, and
// "主题结构非法: {}" over the typed reading's error (its key path is kept).
ThemeError theme_toml_error(std::string syntax_message);
ThemeError theme_shape_error(ThemeError shape_error);

}  // namespace kavelune::theme
