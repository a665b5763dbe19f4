// kavelune/theme/theme_load.h: loading a theme for display, and the text and metadata services
// of the settings program. Every call reads the theme files again and returns values the caller
// owns; none keeps state or takes a lock.
#pragma once

#include <optional>
#include <string_view>

#include "kavelune/theme/resolved_theme.h"
#include "kavelune/theme/theme_error.h"
#include "kavelune/theme/theme_files.h"
#include "kavelune/theme/theme_model.h"

namespace kavelune::theme {

// Reads, inherits, normalises, reads typed, builds the light (`dark` false) or dark palette and
// resolves every colour. Fails with the errors of load_theme_table, "type theme {}: {}" and
// "theme '{}' not found"; a bad colour is only a warning. Never substitutes another theme.
ThemeResult<ResolvedTheme> load_resolved_theme(ThemeRoots roots, std::string_view name, bool dark);

// The steps of load_resolved_theme after the files are read, for callers that hold the document
// already: normalises and reads `document` ("type theme {}: {}" naming `name`), and resolves a
// typed theme for one palette, relative resources joined to the first of `theme_dirs`.
ThemeResult<Theme> read_theme_document(toml::table document, std::string_view name);
ResolvedTheme resolve_theme(const Theme& theme, std::span<const std::filesystem::path> theme_dirs, bool dark);

// The typed document of a theme merged over its base chain.
ThemeResult<Theme> load_theme(ThemeRoots roots, std::string_view name);

// Checks a theme text alone (no roots, no base loaded): "TOML 解析失败: {}" or "主题结构非法: {}".
ThemeResult<void> parse_theme_text(std::string_view text);

// The `meta` of a theme text, or none for any problem.
std::optional<Meta> parse_theme_meta(std::string_view text);
// The `meta` of the theme's own file (not its base's), or none.
std::optional<Meta> read_theme_meta(ThemeRoots roots, std::string_view name);

}  // namespace kavelune::theme
