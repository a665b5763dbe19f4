// kavelune/theme/theme_load.cpp
#include "kavelune/theme/theme_load.h"

#include <algorithm>

#include <fmt/format.h>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/theme/palette.h"
#include "kavelune/theme/resolve_views.h"
#include "kavelune/theme/theme_normalize.h"
#include "kavelune/theme/theme_read.h"

namespace kavelune::theme {

namespace {

constexpr std::string_view kTargetThemeLoad = "kavelune_theme::theme";

// Takes the table by value because normalisation rewrites it in place, and that has to happen
// before the typed reading. Error paths therefore use the normalised layout: a bad `font_size`
// under `[item]` is reported at `views.item.font_size`. The key path is handed on beside the
// message.
ThemeResult<Theme> typed_theme(toml::table table, std::string_view name) {
  toml::node& document = table;
  normalize_theme_table(document);
  auto theme = read_theme(document);
  if (!theme) {
    return std::unexpected(ThemeError{fmt::format("type theme {}: {}", name, theme.error().message),
                                      std::move(theme.error().key_path)});
  }
  return std::move(*theme);
}

// Judges the text alone, not the platform's path rules, so `C:/x`, `\\srv\x` and `/etc` count as
// absolute on every system. A drive without a separator, such as `C:x`, gives false here and is
// left to the confinement check.
bool is_absolute_text(std::string_view text) {
  // The size test comes first because three characters are indexed. The cast keeps std::isalpha
  // defined for bytes above 0x7f where char is signed.
  const bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                     (text[2] == '\\' || text[2] == '/');
  return drive || text.starts_with("\\\\") || text.starts_with('/');
}

// `folder` is the requested theme's, also for entries inherited from a base, since the merged
// table no longer tells which theme an entry came from.
std::unordered_map<std::string, std::string> resolve_resources(const ResourceMap& resources,
                                                               const std::filesystem::path& folder, bool dark) {
  std::unordered_map<std::string, std::string> out;
  for (const auto& [name, value] : resources) {
    auto text = pick_for_mode(value, dark);
    // A pair with neither side set has no text for either palette and is left out without a
    // warning.
    if (!text) continue;
    // Inline data is no path, so it is passed on unchanged before the path checks.
    if (text->starts_with("data:")) {
      out.emplace(name, std::move(*text));
      continue;
    }
    // A resource is a file of the theme: an absolute path, a drive, a share, ".." or a device
    // name would let a downloaded theme point the windows at any file.
    if (!text->empty() && (is_absolute_text(*text) || !is_confined_relative_path(*text))) {
      log::warn(kTargetThemeLoad, "主题资源路径越界，已忽略: {} = {}", name, *text);
      continue;
    }
    // An empty text gets this far and gives the theme folder itself. make_preferred turns
    // `img/logo.png` into the platform's separators.
    out.emplace(name, path_to_utf8((folder / path_from_utf8(*text)).make_preferred()));
  }
  return out;
}

}  // namespace

ThemeResult<Theme> load_theme(ThemeRoots roots, std::string_view name) {
  auto table = load_theme_table(roots, name, 0);
  if (!table) return std::unexpected(std::move(table.error()));
  return typed_theme(std::move(*table), name);
}

ThemeResult<ResolvedTheme> load_resolved_theme(ThemeRoots roots, std::string_view name, bool dark) {
  // The folders come from the same reading as the table: a chain that loaded has each folder
  // once and at most nine, so the files need not be read a second time to list them.
  std::vector<std::filesystem::path> folders;
  auto table = load_theme_table(roots, name, 0, &folders);
  if (!table) return std::unexpected(std::move(table.error()));
  auto theme = typed_theme(std::move(*table), name);
  if (!theme) return std::unexpected(std::move(theme.error()));
  if (folders.empty()) return std::unexpected(theme_error(fmt::format("theme '{}' not found", name)));
  // `folders` starts with the requested theme's own folder, and resolve_theme relies on that order
  // when it joins resources.
  return resolve_theme(*theme, folders, dark);
}

ResolvedTheme resolve_theme(const Theme& theme, std::span<const std::filesystem::path> theme_dirs, bool dark) {
  ResolvedTheme out;
  out.dark = dark;
  // Comes before the views, which are resolved against this palette. `colors` may be null; the
  // theme keeps ownership.
  out.palette = build_palette(theme.colors.get(), dark);
  if (theme.views) out.views = resolve_views(*theme.views, out.palette, dark);
  if (const auto& behavior = theme.behavior) {
    // An unset field keeps the default already held by `out`, so the defaults live in
    // ResolvedTheme alone.
    out.pager_align = behavior->pager_align.value_or(out.pager_align);
    out.font_size = behavior->font_size.value_or(out.font_size);
    out.vertical_max_width = behavior->vertical_max_width.value_or(out.vertical_max_width);
    out.always_show_pager = behavior->always_show_pager.value_or(out.always_show_pager);
    out.show_page_number = behavior->show_page_number.value_or(out.show_page_number);
    out.hide_pager = behavior->hide_pager.value_or(out.hide_pager);
  }
  for (const auto& folder : theme_dirs) out.theme_dirs.push_back(path_to_utf8(folder));
  // Without folders there is nothing to join to, and `resources` stays empty, inline data
  // included.
  if (!theme_dirs.empty()) out.resources = resolve_resources(theme.resources, theme_dirs.front(), dark);
  return out;
}

// A `base` in the document is not followed, so a caller who wants inheritance passes a table that
// is already merged.
ThemeResult<Theme> read_theme_document(toml::table document, std::string_view name) {
  return typed_theme(std::move(document), name);
}

// Does not go through typed_theme, because syntax and shape errors each get their own wrapping
// here. The typed theme is dropped; only success or the error counts.
ThemeResult<void> parse_theme_text(std::string_view text) {
  auto table = parse_theme_document(text);
  if (!table) return std::unexpected(theme_toml_error(std::move(table.error())));
  toml::node& document = *table;
  normalize_theme_table(document);
  if (auto theme = read_theme(document); !theme) return std::unexpected(theme_shape_error(std::move(theme.error())));
  return {};
}

std::optional<Meta> parse_theme_meta(std::string_view text) {
  auto table = parse_theme_document(text);
  if (!table) return std::nullopt;
  // Normalisation leaves `meta` at the root, so it can be read from the table as parsed. A badly
  // shaped view elsewhere does not hide the metadata, but a syntax error anywhere does.
  const toml::node* meta = table->get("meta");
  if (meta == nullptr) return std::nullopt;
  auto read = read_meta(*meta);
  if (!read) return std::nullopt;
  return std::move(*read);
}

std::optional<Meta> read_theme_meta(ThemeRoots roots, std::string_view name) {
  const auto folder = find_theme_dir(roots, name);
  if (!folder) return std::nullopt;
  auto text = read_file(*folder / "theme.toml");
  // Text that is not UTF-8 ends here and never reaches the parser.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return parse_theme_meta(*text);
}

}  // namespace kavelune::theme
