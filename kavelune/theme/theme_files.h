// kavelune/theme/theme_files.h: theme folders among the theme roots, theme files and base-chain
// inheritance. Every call reads the files again; nothing is cached.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/toml_fwd.h"

#include "kavelune/theme/theme_error.h"

namespace kavelune::theme {

using ThemeRoots = std::span<const std::filesystem::path>;

// Depths 0 to kMaxBaseDepth are allowed, so a chain holds at most nine themes.
inline constexpr uint32_t kMaxBaseDepth = 8;
// Tables and arrays nested deeper than this in one theme file make it unreadable, so that no
// step over a document (merge, normalisation, typed reading) recurses without bound.
inline constexpr size_t kMaxThemeNesting = 64;

// Whether `name` names a folder directly inside a root: not empty, not "." or "..", no "/",
// "\" or ":", no NUL and no Windows device name (CON, NUL, COM1...).
bool is_theme_name(std::string_view name);

// The base a theme's root table names, when inheritance takes it: a non-empty string other
// than the theme's own `name`. A base that is not a theme name (a path, "..", a drive) is
// refused with a warning and the theme has no base.
std::optional<std::string> effective_base(const toml::table& table, std::string_view name);

// The folder of `name` in the first root that holds a `theme.toml` for it; a later root that
// holds it too is logged as hidden by the first.
std::optional<std::filesystem::path> find_theme_dir(ThemeRoots roots, std::string_view name);

// The theme's table merged over its base chain (a root `base` naming another theme). Callers
// pass depth 0. `folders`, when given, collects the folder of each theme read, the theme's own
// first: on success, the theme folder list of the chain.
ThemeResult<toml::table> load_theme_table(ThemeRoots roots, std::string_view name, uint32_t depth = 0,
                                          std::vector<std::filesystem::path>* folders = nullptr);

// Deep merge: tables merge key by key at every depth, the overlay winning; any other value of
// the overlay replaces the base's whole.
toml::table merge_theme_tables(toml::table base, toml::table overlay);

// Parses a theme text: a syntax error (or a document nested past kMaxThemeNesting) gives the
// reader's message, with its line and column.
std::expected<toml::table, std::string> parse_theme_document(std::string_view text,
                                                             std::string_view source_name = {});

}  // namespace kavelune::theme
