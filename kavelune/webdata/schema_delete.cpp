// schema.delete: a user scheme goes with every file of its own (dictionaries, layouts, the
// schemes it combines) and, when nothing else shares it, its user data.
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/package.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/scheme/override_lock.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/schema_methods.h"

namespace kavelune::webdata {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Component by component, after "." and ".." are folded: "schemas/../config.toml" is not
// inside "schemas".
bool path_is_inside(const fs::path& path, const fs::path& folder) {
  const fs::path p = path.lexically_normal();
  const fs::path f = folder.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty() && std::next(fi) == f.end()) break;  // a trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  return pi != p.end();
}

// Also through links: a folder inside that links elsewhere does not make its files the user's.
// A file that is itself a link is the user's: deleting it takes the link, not its target.
bool resolves_inside(const fs::path& path, const fs::path& folder) {
  if (!path_is_inside(path, folder)) return false;
  const std::optional<fs::path> link = platform::first_link_below(folder, path);
  return !link || link->lexically_normal() == path.lexically_normal();
}

std::string path_key(const fs::path& path) { return path_to_utf8(path.lexically_normal()); }

// Empty folders left by the deletion go too, up to the schemes folder itself.
void remove_empty_parents(fs::path folder, const fs::path& top) {
  const fs::path stop = top.lexically_normal();
  folder = folder.lexically_normal();
  while (folder != stop && path_is_inside(folder, stop)) {
    if (platform::entry_kind(folder) != platform::EntryKind::Directory) return;
    if (auto entries = platform::list_directory(folder); !entries || !entries->empty()) return;
    if (platform::remove_empty_directory(folder) != 0) return;
    folder = folder.parent_path();
  }
}

}  // namespace

Result<json> schema_delete(coordinator::Coordinator& c, store::Store* store, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  engine::EngineManager& m = c.engines();
  if (!m.has_user_schema_file(*id)) return fail("内置方案不可删除: {}", *id);
  Result<fs::path> user_dir = user_schemas_dir(m);
  if (!user_dir) return std::unexpected(user_dir.error());
  const std::optional<fs::path> system_dir = system_schemas_dir(m);
  Result<bundle::SchemaFiles> own = bundle::collect_schema_files(*id, *user_dir, system_dir, true);
  if (!own) return std::unexpected(own.error());

  const std::vector<std::string> ids = m.schema_ids();
  std::set<std::string, std::less<>> shared;
  for (const std::string& other : ids) {
    if (other == *id) continue;
    if (auto files = bundle::collect_schema_files(other, *user_dir, system_dir, true)) {
      for (const bundle::SchemaFileEntry& f : files->files) shared.insert(path_key(f.path));
    }
  }

  json deleted = json::array(), kept = json::array();
  std::set<std::string, std::less<>> deleted_names;
  for (const bundle::SchemaFileEntry& f : own->files) {
    // The collection refuses climbing names already; this keeps a deletion inside the user's
    // folder whatever a scheme file names.
    if (!is_confined_relative_path(f.name) || !resolves_inside(f.path, *user_dir)) continue;
    const std::string text = path_key(f.path);  // native separators throughout
    if (shared.contains(path_key(f.path))) {
      kept.push_back(text);
      continue;
    }
    if (const uint32_t code = platform::delete_file(f.path); code != 0 && platform::path_exists(f.path)) {
      return fail("{}: {}", text, platform::os_error_text(code));
    }
    deleted.push_back(text);
    deleted_names.insert(f.name);
    remove_empty_parents(f.path.parent_path(), *user_dir);
  }

  std::vector<std::string> gone;
  size_t position = 0;
  while (auto next = bundle::next_schema_with_file_in_set(ids, position, deleted_names)) gone.push_back(std::move(*next));
  if (store) {
    for (const std::string& s : gone) {
      // Pinyin schemes share one store key: their words stay for the others.
      if (m.storage_schema_id(s) != s) continue;
      for (auto clear : {&store::Store::clear_user_words, &store::Store::clear_temp_words, &store::Store::clear_freq,
                         &store::Store::clear_shadow}) {
        if (auto done = (store->*clear)(s); !done) return std::unexpected(done.error());
      }
    }
  }
  for (const std::string& s : gone) {
    {
      // As a settings save does, so that a save in progress does not write the override back.
      std::lock_guard lock(scheme::schema_override_lock(s));
      (void)m.reset_schema_overrides(s);
    }
    m.forget_available_schema(s);
    m.invalidate_schema(s);
  }
  return json{{"deleted", std::move(deleted)}, {"keptShared", std::move(kept)}, {"ok", true}, {"schemaIds", gone}};
}

}  // namespace kavelune::webdata
