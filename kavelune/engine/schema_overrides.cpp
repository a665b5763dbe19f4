// Per-scheme override files, dictionary switches of live engines, and the cache purge.
#include <sstream>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/schema_id.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/scheme/schema_override.h"
#include "kavelune/scheme/schema_read.h"

namespace kavelune::engine {
namespace fs = std::filesystem;
namespace {

std::string toml_text(const toml::table& table) {
  std::ostringstream out;
  out << table;
  return out.str();
}

// A save must not leave a scheme that no longer reads: merge the table over the scheme file
// the way loading does and read the result first. A scheme file that is missing or unreadable
// on its own is not the override's fault and does not block the save.
Result<void> check_merged(std::string_view id, const toml::table& table, const fs::path& resource_dir,
                          const std::optional<fs::path>& user_data_dir) {
  const fs::path path = scheme::resolve_schema_file(std::string(id) + ".schema.toml", resource_dir, user_data_dir);
  auto text = read_file(path);
  if (!text) return {};
  toml::table tree;
  try {
    tree = parse_toml_document(*text);
  } catch (const toml::parse_error&) {
    return {};
  }
  if (!scheme::schema_from_tree_text(toml_text(tree))) return {};
  scheme::merge_schema_override(tree, table);
  if (auto merged = scheme::schema_from_tree_text(toml_text(tree)); !merged) {
    return fail("Schema {} override 合并后解析失败: {}", id, merged.error().display());
  }
  return {};
}

std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path_to_utf8(path.filename());
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

Result<void> EngineManager::save_schema_overrides(std::string_view id, const toml::table& table) {
  if (!is_valid_schema_id(id)) return fail("方案 id 无效: {}", id);
  if (!overrides_dir_) return fail("无 override 目录");
  std::error_code ec;
  fs::create_directories(*overrides_dir_, ec);
  if (ec) return fail("{}: {}", path_to_utf8(*overrides_dir_), ec.message());
  const std::string text = toml_text(table);
  if (resource_dir_) {
    if (auto checked = check_merged(id, table, *resource_dir_, user_data_dir_); !checked) return checked;
  }
  // replace_file writes "<id>.toml.tmp" and renames it; the lock keeps two saves from sharing it.
  std::lock_guard lock(overrides_write_mutex_);
  return replace_file(*overrides_dir_ / path_from_utf8(std::string(id) + ".toml"), text);
}

Result<void> EngineManager::save_schema_overrides_and_invalidate(std::string_view id, const toml::table& table) {
  auto saved = save_schema_overrides(id, table);
  if (!saved) return saved;
  invalidate_schema(id);
  return {};
}

Result<bool> EngineManager::reset_schema_overrides(std::string_view id) {
  if (!is_valid_schema_id(id)) return fail("方案 id 无效: {}", id);
  bool deleted = false;
  if (overrides_dir_) {
    const fs::path path = *overrides_dir_ / path_from_utf8(std::string(id) + ".toml");
    if (platform::path_exists(path)) {
      std::lock_guard lock(overrides_write_mutex_);
      if (const uint32_t code = platform::delete_file(path); code != 0 && platform::path_exists(path)) {
        return fail("{}: {}", path_to_utf8(path), platform::os_error_text(code));
      }
      deleted = true;
    }
  }
  invalidate_schema(id);
  return deleted;
}

bool EngineManager::set_dict_enabled(std::string_view id, std::string_view name, bool enabled) {
  const auto engine = cached_engine(id);
  const bool found = engine && engine->set_dict_enabled(name, enabled);
  {
    // The scheme's list may now select more than the one dictionary its build handed over.
    std::lock_guard lock(built_dictionaries_mutex_);
    built_dictionaries_.clear();
  }
  drop_derived_caches();
  return found;
}

namespace {

// The cache files below the cache folder, deleted through the walk's own handles: a folder
// swapped for a link after it was listed is never followed, and a link named like a cache file
// goes as a link, or stays with a warning where the system would delete what it points at.
class CachePurge final : public platform::TreeVisitor {
 public:
  CachePurge(uint64_t& deleted, uint64_t& failed) : deleted_(deleted), failed_(failed) {}

  bool visit(platform::WalkedEntry& entry) override {
    if (entry.kind() == platform::EntryKind::Directory) return true;
    if (entry.kind() != platform::EntryKind::File && entry.kind() != platform::EntryKind::Link) return false;
    if (!is_valid_utf8(path_to_utf8(entry.path().filename()))) return false;
    const auto ext = extension_of(entry.path());
    if (!ext || (*ext != "fp" && *ext != "qdb" && *ext != "qdat")) return false;
    // Gone since the listing (a compile in progress retires its old fingerprint and moves its
    // temporary into place): nothing is left to delete, so it is neither deleted nor a failure.
    constexpr uint32_t kNotFound = 2;  // ENOENT and ERROR_FILE_NOT_FOUND alike
    if (const uint32_t code = entry.remove(); code == 0) {
      ++deleted_;
    } else if (code != kNotFound) {
      log::warn(kManagerTarget, "删除缓存 {} 失败: {}", path_to_utf8(entry.path()), platform::os_error_text(code));
      ++failed_;
    }
    return false;
  }

 private:
  uint64_t& deleted_;
  uint64_t& failed_;
};

}  // namespace

void purge_cache_dir(const fs::path& folder, uint64_t& deleted, uint64_t& failed) {
  CachePurge purge(deleted, failed);
  (void)platform::walk_tree(folder, purge, platform::WalkFor::Change);
}

}  // namespace kavelune::engine
