// kavelune/scheme/schema_load.cpp
#include "kavelune/scheme/schema_load.h"

#include <string>
#include <system_error>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/scheme/schema_override.h"
#include "kavelune/scheme/schema_read_p.h"

namespace kavelune::scheme {

namespace fs = std::filesystem;

namespace {

// The error_code overload does not throw for file system errors; a missing or unreadable entry
// simply counts as no regular file.
bool regular_file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The user's copy when it is a regular file, else the installed path (not checked).
fs::path choose(std::string_view relative, std::string_view label, const fs::path& install_data_dir,
                const std::optional<fs::path>& user_data_dir) {
  // Nothing is checked here. An absolute `rel` would replace the folder to its left in operator/,
  // so the text has to be vetted before this call, as load_schema and resolve_schema_resource do.
  const fs::path rel = path_from_utf8(relative);
  const fs::path installed = install_data_dir / "schemas" / rel;
  if (user_data_dir) {
    const fs::path user = *user_data_dir / "schemas" / rel;
    if (regular_file_exists(user)) {
      // This second lookup picks the log level and wording, not the result: info when the user's
      // file hides an installed one, debug when it exists in the user folder alone.
      if (regular_file_exists(installed)) {
        log::info(kSchemaLogTarget, "用户覆盖生效[{}]: {} → {}", label, relative, path_to_utf8(user));
      } else {
        log::debug(kSchemaLogTarget, "用户目录资源[{}]: {} → {}", label, relative, path_to_utf8(user));
      }
      return user;
    }
  }
  return installed;
}


// Copies `enabled` from entries of `switches` to dictionaries with an equal `id`. An entry without
// a text id or a boolean `enabled` is skipped, and one whose id matches nothing has no effect.
// Several dictionaries sharing the id are all switched, and of several entries with one id the
// last wins.
void switch_dictionaries(toml::array& target, const toml::array& switches) {
  for (const toml::node& entry : switches) {
    const auto* table = entry.as_table();
    if (!table) continue;
    const auto* id = table->get_as<std::string>("id");
    const auto* enabled = table->get_as<bool>("enabled");
    if (!id || !enabled) continue;
    for (toml::node& dict : target) {
      auto* dict_table = dict.as_table();
      if (!dict_table) continue;
      const auto* dict_id = dict_table->get_as<std::string>("id");
      // Adds the key when the dictionary had no `enabled` yet.
      if (dict_id && dict_id->get() == id->get()) dict_table->insert_or_assign("enabled", enabled->get());
    }
  }
}

}  // namespace

bool is_plain_schema_id(std::string_view id) {
  // The explicit length 4 keeps the NUL in the set; built from the literal alone, the view would
  // end before it.
  if (id.empty() || id.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  // Refuses two dots anywhere, so "a..b" fails while "a.b" passes.
  if (id.find("..") != std::string_view::npos) return false;
  // Device names such as CON get past the two tests above and are refused here.
  return is_confined_relative_path(id);
}

fs::path resolve_schema_file(std::string_view file_name, const fs::path& install_data_dir,
                             const std::optional<fs::path>& user_data_dir) {
  return choose(file_name, "schema", install_data_dir, user_data_dir);
}

std::optional<fs::path> resolve_schema_resource(std::string_view relative,
                                                const std::optional<fs::path>& install_data_dir,
                                                const std::optional<fs::path>& user_data_dir) {
  // Without an installation folder there is no answer, even if the user's folder holds the file.
  if (!install_data_dir || !is_confined_relative_path(relative)) return std::nullopt;
  return choose(relative, "resource", *install_data_dir, user_data_dir);
}

std::optional<toml::table> load_schema_override(std::string_view id, const fs::path& overrides_dir) {
  // Checked again here because the function can be called without load_schema, and the id is about
  // to become a file name.
  if (!is_plain_schema_id(id)) return std::nullopt;
  const fs::path path = overrides_dir / path_from_utf8(std::string(id) + ".toml");
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  // A damaged override silently dropping the user's changes would be a mystery to them, so
  // every way of failing here is logged.
  auto text = read_file(path);
  if (!text) {
    log::warn(kSchemaLogTarget, "Schema {} override 文件读取失败，已忽略: {}", id, text.error().message);
    return std::nullopt;
  }
  if (!is_valid_utf8(*text)) {
    log::warn(kSchemaLogTarget, "Schema {} override 文件不是 UTF-8，已忽略: {}", id, path_to_utf8(path));
    return std::nullopt;
  }
  auto table = detail::parse_toml(*text);
  if (!table) {
    log::warn(kSchemaLogTarget, "Schema {} override 文件解析失败，已忽略 {}: {}", id, path_to_utf8(path),
              table.error().display());
    return std::nullopt;
  }
  return std::move(*table);
}

// Changes `target` in place and calls itself for tables present on both sides. When the kinds
// differ the override wins: `b = 1` merged with `b = { c = 1 }` becomes the table.
void merge_schema_override(toml::table& target, const toml::table& override_table) {
  for (const auto& [key, value] : override_table) {
    toml::node* existing = target.get(key.str());
    // Tested at each level of the recursion, so the key is special at any depth. The `continue` is
    // reached even when the target has no such array, which keeps an override from adding one.
    if (key.str() == "dictionaries") {
      auto* target_array = existing ? existing->as_array() : nullptr;
      if (target_array && value.is_array()) switch_dictionaries(*target_array, *value.as_array());
      continue;
    }
    if (existing && existing->is_table() && value.is_table()) {
      merge_schema_override(*existing->as_table(), *value.as_table());
    } else {
      target.insert_or_assign(key, value);
    }
  }
}

std::optional<Schema> load_schema(std::string_view id, const std::optional<fs::path>& install_data_dir,
                                  const std::optional<fs::path>& overrides_dir,
                                  const std::optional<fs::path>& user_data_dir) {
  if (!install_data_dir) return std::nullopt;
  // The id becomes a path only once it is known to be a plain name.
  if (!is_plain_schema_id(id)) {
    log::warn(kSchemaLogTarget, "Schema file not found: {}.schema.toml", id);
    return std::nullopt;
  }
  const std::string file_name = std::string(id) + ".schema.toml";
  const fs::path path = resolve_schema_file(file_name, *install_data_dir, user_data_dir);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    log::warn(kSchemaLogTarget, "Schema file not found: {}", file_name);
    return std::nullopt;
  }
  auto text = read_file(path);
  if (!text) return std::nullopt;
  // Checked before parsing so that a file in another encoding gets its own message instead of a
  // syntax error.
  if (!is_valid_utf8(*text)) {
    log::warn(kSchemaLogTarget, "Schema file is not valid UTF-8: {}", path_to_utf8(path));
    return std::nullopt;
  }
  auto tree = detail::parse_toml(*text);
  if (!tree) {
    log::warn(kSchemaLogTarget, "Parse schema TOML failed {}: {}", path_to_utf8(path), tree.error().display());
    return std::nullopt;
  }
  if (overrides_dir) {
    // The merge works on the tree, before any field is typed. A damaged override yields no table,
    // and the scheme then loads as installed.
    if (auto override_table = load_schema_override(id, *overrides_dir)) merge_schema_override(*tree, *override_table);
  }
  // The tree may now mix two files, so the loader path is used: its errors name the key path and
  // carry no text position.
  auto schema = detail::schema_from_toml_map(*tree, detail::ReadPath::loader);
  if (!schema) {
    log::warn(kSchemaLogTarget, "Schema {} override 合并后解析失败: {}", id, schema.error().display());
    return std::nullopt;
  }
  return std::move(*schema);
}

}  // namespace kavelune::scheme
