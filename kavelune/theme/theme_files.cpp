// kavelune/theme/theme_files.cpp
#include "kavelune/theme/theme_files.h"

#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"

namespace kavelune::theme {

namespace {

constexpr std::string_view kTargetThemeFiles = "kavelune_theme::theme";

std::string roots_text(ThemeRoots roots) {
  // An empty list of roots gives "[]", so the not-found message stays readable without any root.
  std::vector<std::string> parts;
  for (const auto& root : roots) parts.push_back(debug_quoted(path_to_utf8(root), QuoteForm::quotes_and_backslashes));
  return fmt::format("[{}]", fmt::join(parts, ", "));
}

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link named theme.toml counts as present:
  // it claims the name for its root, and load_theme_table then fails on reading instead of trying
  // a later root. A status error counts as absent.
  const auto status = std::filesystem::symlink_status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

// The deepest nesting of tables and arrays, walked without recursion.
size_t nesting_of(const toml::node& root, size_t limit) {
  // The root is level 1 and each value lies one below its container, scalars included: x = [[1]]
  // gives the table 1, the arrays 2 and 3, and the integer 4.
  std::vector<std::pair<const toml::node*, size_t>> pending{{&root, 1}};
  size_t deepest = 0;
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    // One level past the limit settles the caller's question, so a deeper document returns limit +
    // 1 and not its full depth.
    if (deepest > limit) return deepest;
    if (const auto* table = node->as_table()) {
      for (const auto& [key, value] : *table) pending.emplace_back(&value, depth + 1);
    } else if (const auto* array = node->as_array()) {
      for (const auto& value : *array) pending.emplace_back(&value, depth + 1);
    }
  }
  return deepest;
}

void merge_into(toml::table& base, toml::table&& overlay) {
  for (auto&& [key, value] : overlay) {
    toml::table* base_table = base.get_as<toml::table>(key.str());
    toml::table* overlay_table = value.as_table();
    // Only a pair of tables is merged key by key. Base a = {x = 1, y = 2}, b = [1, 2] under
    // overlay a = {y = 3}, b = [9] becomes a = {x = 1, y = 3}, b = [9]: an array is replaced
    // whole.
    if (base_table != nullptr && overlay_table != nullptr) {
      merge_into(*base_table, std::move(*overlay_table));
    } else {
      base.insert_or_assign(key.str(), std::move(value));
    }
  }
}

}  // namespace

std::optional<std::string> effective_base(const toml::table& table, std::string_view name) {
  const auto* base = table.get_as<std::string>("base");
  // A theme naming itself ends the chain here without a warning. A longer loop, a to b to a,
  // passes this test and is stopped by the depth limit in load_theme_table.
  if (base == nullptr || base->get().empty() || base->get() == name) return std::nullopt;
  if (!is_theme_name(base->get())) {
    // A base must be a theme beside this one, never a path out of the theme roots.
    log::warn(kTargetThemeFiles, "主题 base 名称非法，已忽略: {} → {}", name, base->get());
    return std::nullopt;
  }
  return base->get();
}

bool is_theme_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  return is_confined_relative_path(name);
}

std::optional<std::filesystem::path> find_theme_dir(ThemeRoots roots, std::string_view name) {
  if (!is_theme_name(name)) return std::nullopt;
  const std::filesystem::path leaf = path_from_utf8(name);
  std::optional<std::filesystem::path> found;
  for (const auto& root : roots) {
    const std::filesystem::path folder = root / leaf;
    if (!entry_exists(folder / "theme.toml")) continue;
    // After the first hit the search goes on only to learn whether a later root holds the same
    // name. The earlier root still wins, and one message is logged however many duplicates follow.
    if (!found) {
      found = folder;
      continue;
    }
    log::info(kTargetThemeFiles, "用户覆盖生效[theme]: {} → {}", name, path_to_utf8(*found));
    break;
  }
  return found;
}

std::expected<toml::table, std::string> parse_theme_document(std::string_view text, std::string_view source_name) {
  toml::table table;
  try {
    table = parse_toml_document(text, source_name);
  } catch (const toml::parse_error& error) {
    const auto& where = error.source().begin;
    if (where.line == 0) return std::unexpected(std::string(error.description()));
    return std::unexpected(fmt::format("{} (line {}, column {})", error.description(), where.line, where.column));
  }
  // Checked before the table is handed out, because merge_into recurses once for each level of
  // tables that base and overlay share.
  if (nesting_of(table, kMaxThemeNesting) > kMaxThemeNesting) {
    return std::unexpected(fmt::format("tables and arrays nested deeper than {} levels", kMaxThemeNesting));
  }
  return table;
}

ThemeResult<toml::table> load_theme_table(ThemeRoots roots, std::string_view name, uint32_t depth,
                                          std::vector<std::filesystem::path>* folders) {
  if (depth > kMaxBaseDepth) return std::unexpected(theme_error(fmt::format("theme base chain too deep (cycle?) at {}", name)));
  const auto folder = find_theme_dir(roots, name);
  if (!folder) return std::unexpected(theme_error(fmt::format("theme '{}' not found in {}", name, roots_text(roots))));
  const std::filesystem::path file = *folder / "theme.toml";
  const std::string shown = path_to_utf8(file);
  auto text = read_file(file);
  if (!text) return std::unexpected(theme_error(fmt::format("read theme {}: {}", shown, text.error().message)));
  if (!is_valid_utf8(*text)) {
    return std::unexpected(theme_error(fmt::format("read theme {}: stream did not contain valid UTF-8", shown)));
  }
  auto table = parse_theme_document(*text, shown);
  if (!table) return std::unexpected(theme_error(fmt::format("parse theme {}: {}", shown, table.error())));
  // Added before the recursion, which gives the theme's own folder first and its bases after it.
  // If a base then fails to load, the entries already added stay in the vector.
  if (folders != nullptr) folders->push_back(*folder);
  const auto base = effective_base(*table, name);
  if (!base) return std::move(*table);
  auto base_table = load_theme_table(roots, *base, depth + 1, folders);
  if (!base_table) return std::unexpected(std::move(base_table.error()));
  // The base arrives already merged with its own bases, and this theme's table goes on top, so the
  // nearest theme wins. That includes the base key itself, which keeps this theme's value.
  return merge_theme_tables(std::move(*base_table), std::move(*table));
}

toml::table merge_theme_tables(toml::table base, toml::table overlay) {
  merge_into(base, std::move(overlay));
  return base;
}

}  // namespace kavelune::theme
