#include "kavelune/webdata/bundle_methods.h"

#include <nlohmann/json.hpp>

#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/backup.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/bundle/package.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/phrases.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/webdata/conventions.h"
#include "kavelune/webdata/schema_methods.h"

namespace kavelune::webdata {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The user's files where the engines read them: the overrides are the engine manager's own
// folder, so a backup takes and a restore puts back what the schemes load.
bundle::BackupSources user_file_locations(engine::EngineManager& m) {
  bundle::BackupSources at;
  if (const auto& user = m.user_data_dir()) {
    at.config = *user / "config.toml";
    at.compat = *user / "compat.toml";
    at.schemas = config::data_root(*user / "schemas");
    at.themes = config::data_root(*user / "themes");
  }
  at.schema_overrides = m.overrides_dir();
  if (auto local = config::local_data_dir()) at.state = *local / "state.toml";
  return at;
}

bool is_true(const json& params, std::string_view name) { return read_bool_param(params, name, false); }

bool strategy_is_replace(const json& params) {
  const std::string* strategy = find_string_param(params, "strategy");
  return strategy && *strategy == "replace";
}

json text_list(const std::vector<std::string>& items) {
  json out = json::array();
  for (const std::string& item : items) out.push_back(item);
  return out;
}

// Our own compact texts, parsed back so that they travel inside the answer object.
Result<json> parsed(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    return fail("{}", e.what());
  }
}

// The scheme id a restored file name stands for: "schemas/<id>.schema.toml" or
// "schema_overrides/<id>.toml", the id without "/".
std::optional<std::string> restored_scheme_id(std::string_view name) {
  auto strip = [&](std::string_view prefix, std::string_view suffix) -> std::optional<std::string> {
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) {
      return std::nullopt;
    }
    const std::string_view id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (id.find('/') != std::string_view::npos) return std::nullopt;
    return std::string(id);
  };
  if (auto id = strip("schemas/", ".schema.toml")) return id;
  return strip("schema_overrides/", ".toml");
}

}  // namespace

Result<json> backup_create(coordinator::Coordinator& c, store::Store* store, const json& params) {
  auto path = read_required_string(params, "path");
  if (!path) return fail(path.error());
  const bool include_stats = is_true(params, "includeStats");
  const bool include_state = is_true(params, "includeState");
  if (!store) return fail("{}", kNoStoreError);
  const bundle::BackupSources sources = user_file_locations(c.engines());
  auto written = bundle::export_backup_bundle(*store, sources, path_from_utf8(*path), format_rfc3339(local_now()),
                                              include_stats, include_state);
  if (!written) return std::unexpected(written.error());
  auto manifest = bundle::read_bundle_manifest(written->path);
  if (!manifest) return std::unexpected(manifest.error());
  auto manifest_value = parsed(bundle::manifest_json(*manifest));
  if (!manifest_value) return manifest_value;
  json answer{{"manifest", std::move(*manifest_value)}, {"path", path_to_utf8(written->path)}};
  // What the restore would have refused the whole bundle for, so that the user learns what the
  // backup does not hold.
  if (!written->left_out.empty()) {
    json left = json::array();
    for (const bundle::LeftOut& entry : written->left_out) left.push_back({{"path", entry.path}, {"reason", entry.reason}});
    answer["leftOut"] = std::move(left);
  }
  return answer;
}

Result<json> backup_inspect(const json& params) {
  auto path = read_required_string(params, "path");
  if (!path) return fail(path.error());
  auto manifest = bundle::read_bundle_manifest(path_from_utf8(*path));
  if (!manifest) return std::unexpected(manifest.error());
  auto manifest_value = parsed(bundle::manifest_json(*manifest));
  if (!manifest_value) return manifest_value;
  return json{{"manifest", std::move(*manifest_value)}};
}

Result<json> backup_restore(coordinator::Coordinator& c, store::Store* store, const json& params) {
  auto path = read_required_string(params, "path");
  if (!path) return fail(path.error());
  const bool replace = strategy_is_replace(params);
  std::optional<std::vector<std::string>> sections;
  if (const json* list = find_array_param(params, "sections")) {
    sections.emplace();
    for (const json& item : *list) {
      if (item.is_string()) sections->push_back(item.get<std::string>());
    }
  }
  if (!store) return fail("{}", kNoStoreError);
  engine::EngineManager& m = c.engines();
  auto report = bundle::restore_backup_bundle(path_from_utf8(*path), *store, user_file_locations(m), replace, sections);
  if (!report) return std::unexpected(report.error());
  for (const std::string& id : report->schemas_touched) m.invalidate_schema(id);
  bool phrases = false, config_files = false;
  for (const std::string& name : report->restored) {
    if (auto id = restored_scheme_id(name)) m.invalidate_schema(*id);
    phrases = phrases || name == "userdata/phrases.qdict";
    config_files = config_files || name.starts_with("config/");
  }
  if (phrases) {
    coordinator::resources::seed_system_phrases(c.resources(), store, "备份还原");
    coordinator::resources::reload_user_phrases(c.resources(), store);
  }
  if (config_files) (void)coordinator::resources::reload_user_config(c);
  return json{{"conflicts", text_list(report->conflicts)},
              {"restored", text_list(report->restored)},
              {"schemasTouched", text_list(report->schemas_touched)}};
}

Result<json> scheme_export_package(coordinator::Coordinator& c, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  auto path = read_required_string(params, "path");
  if (!path) return fail(path.error());
  engine::EngineManager& m = c.engines();
  Result<fs::path> user_dir = user_schemas_dir(m);
  if (!user_dir) return std::unexpected(user_dir.error());
  auto done = bundle::export_scheme_package(*id, *user_dir, system_schemas_dir(m), path_from_utf8(*path),
                                            format_rfc3339(local_now()));
  if (!done) return std::unexpected(done.error());
  return json{{"missing", text_list(done->missing)},
              {"packed", text_list(done->packed)},
              {"path", path_to_utf8(done->path)},
              {"systemRefs", text_list(done->system_refs)}};
}

Result<json> scheme_preview_import(coordinator::Coordinator& c, const json& params) {
  auto path = read_required_string(params, "path");
  if (!path) return fail(path.error());
  Result<fs::path> user_dir = user_schemas_dir(c.engines());
  if (!user_dir) return std::unexpected(user_dir.error());
  auto preview = bundle::preview_scheme_package(path_from_utf8(*path), *user_dir);
  if (!preview) return std::unexpected(preview.error());
  return parsed(bundle::preview_json(*preview));
}

Result<json> scheme_import_package(coordinator::Coordinator& c, const json& params) {
  auto path = read_required_string(params, "path");
  if (!path) return fail(path.error());
  const bool replace = strategy_is_replace(params);
  engine::EngineManager& m = c.engines();
  Result<fs::path> user_dir = user_schemas_dir(m);
  if (!user_dir) return std::unexpected(user_dir.error());
  auto imported = bundle::import_scheme_package(path_from_utf8(*path), *user_dir, replace,
                                                [&](std::string_view id) { m.invalidate_schema(id); });
  if (!imported) return std::unexpected(imported.error());
  return parsed(bundle::import_json(*imported));
}

}  // namespace kavelune::webdata
