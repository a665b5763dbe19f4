// kavelune/theme/theme_error.cpp
#include "kavelune/theme/theme_error.h"

#include <utility>

#include <fmt/format.h>

namespace kavelune::theme {

ThemeError theme_error(std::string message) { return ThemeError{std::move(message), {}}; }

ThemeError theme_toml_error(std::string syntax_message) {
  return theme_error(fmt::format("TOML 解析失败: {}", syntax_message));
}

ThemeError theme_shape_error(ThemeError shape_error) {
  // The format call only reads message and the move takes only key_path, so neither argument
  // disturbs the other; the old message survives inside the new text.
  return ThemeError{fmt::format("主题结构非法: {}", shape_error.message), std::move(shape_error.key_path)};
}

}  // namespace kavelune::theme
