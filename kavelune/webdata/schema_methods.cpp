/*
 * Serves the settings program's requests about input schemes: listing and switching them, reading
 * and saving their configuration, toggling extra dictionaries, listing double-pinyin layouts and
 * clearing the cache. A user's changes are kept apart from the scheme file, in an override table
 * that is merged in when a scheme is loaded for display. Saving therefore compares the submitted
 * form with the scheme loaded without its override and stores the difference. Handlers that write
 * or reset an override hold the scheme's override lock meanwhile, since each write replaces the
 * whole table. The folder helpers give the user's and the installed schemes folder.
 */
#include "kavelune/webdata/schema_methods.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_json.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/engine/codetable_settings.h"
#include "kavelune/engine/dict_files.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/pinyin/shuangpin_layout.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/scheme/override_lock.h"
#include "kavelune/scheme/schema_json.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/scheme/schema_override.h"
#include "kavelune/webdata/conventions.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;
constexpr std::string_view kTargetSchemaMethods = "kavelune::webdata";

// The scheme as it takes effect, with the user's override merged in; used wherever current values
// are shown or carried on.
std::optional<scheme::Schema> load_with_override(engine::EngineManager& m, std::string_view id) {
  return scheme::load_schema(id, m.resource_dir(), m.overrides_dir(), m.user_data_dir());
}

// Passing no overrides folder leaves the user's changes out, which gives schema_save_config its
// base for comparison.
std::optional<scheme::Schema> load_plain(engine::EngineManager& m, std::string_view id) {
  return scheme::load_schema(id, m.resource_dir(), std::nullopt, m.user_data_dir());
}

// The scheme's form as the settings program edits it: the engine's type is the computed label.
Result<json> labelled_form(const scheme::Schema& schema) {
  auto form = scheme::serialize_schema(schema);
  if (!form) return form;
  if (form->is_object()) {
    auto engine = form->find("engine");
    if (engine != form->end() && engine->is_object()) (*engine)["type"] = schema_engine_label(schema);
  }
  return form;
}

// Orders schemes that are not in the available list; an unknown label goes last.
uint32_t engine_rank(std::string_view label) {
  if (label == "pinyin") return 0;
  if (label == "codetable") return 1;
  if (label == "mixed") return 2;
  if (label == "english") return 3;
  return 4;
}

}  // namespace

Result<json> schema_list(coordinator::Coordinator& c, const json& params) {
  engine::EngineManager& m = c.engines();
  const bool include_hidden = read_bool_param(params, "includeHidden", false);
  const std::vector<std::string> available = m.available_schemas();
  // The sort key and its reply. Tier 0 holds available pinyin schemes and tier 1 other available
  // ones, both numbered by their place in the available list. Tier 2 holds the rest, numbered by
  // engine rank and then ordered by id in text.
  struct Entry {
    uint32_t tier;
    uint64_t number;
    std::string text;
    json value;
  };
  std::vector<Entry> entries;
  for (const std::string& id : m.schema_ids()) {
    // Searches from the back, so if an id occurs twice its last place counts.
    const auto position = std::find(available.rbegin(), available.rend(), id);
    const bool listed = position != available.rend();
    const std::optional<scheme::Schema> schema = load_with_override(m, id);
    // Hidden schemes are left out only when they are neither available nor asked for. One that
    // does not load stays in the list, with a null engineType and blank details, so the user can
    // still see it.
    if (!include_hidden && !listed && schema && schema->schema.hidden) continue;
    const std::string_view label = schema ? schema_engine_label(*schema) : std::string_view();
    json value = {{"author", schema ? schema->schema.author : ""},
                  {"builtin", !m.has_user_schema_file(id)},
                  {"description", schema ? schema->schema.description : ""},
                  {"engineType", schema ? json(label) : json()},
                  {"hidden", schema ? schema->schema.hidden : false},
                  {"icon_label", schema ? schema->schema.icon_label : ""},
                  {"id", id},
                  {"name", m.schema_name(id)},
                  {"overlay", schema && schema->overlay.has_value()},
                  {"scheme", schema && label == "pinyin" ? schema->engine.pinyin.scheme : ""},
                  {"version", schema ? schema->schema.version : ""}};
    if (listed) {
      // Turns the reverse iterator into a forward index. For an id at index 1 of 4, rend() -
      // position is 2, and subtracting 1 gives 1.
      const auto index = static_cast<uint64_t>(available.rend() - position - 1);
      entries.push_back({label == "pinyin" ? 0u : 1u, index, "", std::move(value)});
    } else {
      // A scheme that did not load is ranked with the code tables.
      entries.push_back({2u, engine_rank(schema ? label : "codetable"), id, std::move(value)});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.tier, a.number, a.text) < std::tie(b.tier, b.number, b.text);
  });
  json out = json::array();
  for (Entry& e : entries) out.push_back(std::move(e.value));
  return out;
}

Result<json> schema_active(coordinator::Coordinator& c) { return json{{"id", c.engines().current_schema_id()}}; }

Result<json> schema_set_active(coordinator::Coordinator& c, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  const bool switched = c.engines().switch_schema(*id);
  // The dictionaries are mounted and pending input dropped only after a successful switch. A
  // refused switch leaves them alone and answers ok false instead of an error.
  if (switched) {
    coordinator::resources::mount_chaizi_dict(c);
    coordinator::resources::mount_comment_dicts(c);
    coordinator::resources::drop_input_for_scheme_switch(c);
  }
  return json{{"ok", switched}};
}

Result<json> schema_get_config(coordinator::Coordinator& c, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  engine::EngineManager& m = c.engines();
  const std::optional<scheme::Schema> schema = load_with_override(m, *id);
  // An empty object read as "nothing configured" by the settings program, which then saved
  // over the scheme: a scheme that does not load is an error.
  if (!schema) return std::unexpected(schema_not_found_error(*id));
  auto form = labelled_form(*schema);
  if (!form) return form;
  // Code-table schemes also report the settings in force, worked out from the scheme, its override
  // and the global configuration. This is an extra key beside the form, so the scheme's own values
  // stay visible.
  if (schema_engine_label(*schema) == "codetable") {
    const engine::CodetableSettings effective = engine::effective_codetable_settings(
        *id, m.resource_dir(), m.overrides_dir(), m.user_data_dir(), c.config_snapshot()->config.schema.codetable);
    auto codetable = config::serialize_codetable_global_json(effective);
    if (!codetable) return codetable;
    if (form->is_object()) (*form)["effectiveCodetable"] = std::move(*codetable);
  }
  if (form->is_object()) (*form)["leadingCodeKeys"] = leading_code_keys(*schema, *id);
  return form;
}

Result<json> schema_save_config(coordinator::Coordinator& c, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  const json* cfg = find_param(params, "cfg");
  if (!cfg) return std::unexpected(missing_param_error("cfg"));
  engine::EngineManager& m = c.engines();
  // Held from before the load until the save is done, so that a dictionary switch or a reset of
  // the same scheme cannot slip in between and be overwritten.
  std::lock_guard lock(scheme::schema_override_lock(*id));
  // The base must be free of overrides. If the scheme says 5, the override 9 and the form sends 9,
  // comparing with the overridden value would find no difference and the new table would lose the
  // 9.
  const std::optional<scheme::Schema> schema = load_plain(m, *id);
  if (!schema) return std::unexpected(schema_not_found_error(*id));
  // Labelled like the form that was sent out, so the computed engine type does not show up as a
  // user's change.
  auto form = labelled_form(*schema);
  if (!form) return form;
  const std::optional<json> diff = config_json_diff(*form, strip_computed_config_keys(*cfg));
  // No difference gives an empty table, so saving a form equal to the scheme drops the earlier
  // overrides, apart from the dictionary switches kept below.
  config::TomlValue converted = scheme_json_to_toml(diff.value_or(json::object()));
  toml::table table;
  if (const toml::table* t = converted.node().as_table()) table = *t;
  // The table replaces the stored override whole. Dictionary switches written by
  // schema_set_dict_enabled would vanish with an ordinary save if they were not copied over when
  // the difference has none.
  if (!table.contains("dictionaries") && m.overrides_dir()) {
    if (auto current = scheme::load_schema_override(*id, *m.overrides_dir())) {
      if (const toml::node* dictionaries = current->get("dictionaries")) {
        // visit hands over the node with its concrete type, which insert needs to store a copy.
        dictionaries->visit([&](const auto& node) { table.insert("dictionaries", node); });
      }
    }
  }
  if (auto saved = m.save_schema_overrides_and_invalidate(*id, table); !saved) return fail(saved.error());
  return json{{"ok", true}};
}

Result<json> schema_reset_config(coordinator::Coordinator& c, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  std::lock_guard lock(scheme::schema_override_lock(*id));
  if (auto reset = c.engines().reset_schema_overrides(*id); !reset) return fail(reset.error());
  return json{{"ok", true}};
}

Result<json> schema_invalidate(coordinator::Coordinator& c, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  c.engines().invalidate_schema(*id);
  return json{{"ok", true}};
}

}  // namespace kavelune::webdata

namespace kavelune::webdata {
namespace {

namespace fs = std::filesystem;

// The layouts of one folder, each id read once: an id an earlier folder already gave is passed
// over, and a layout that does not read still takes its id, so a broken user copy hides the
// installed one rather than quietly falling back to it.
void collect_layouts(const fs::path& folder, std::set<std::string, std::less<>>& taken, json& out) {
  auto entries = platform::list_directory(folder);
  // A folder that cannot be listed adds nothing and is not an error.
  if (!entries) return;
  std::vector<fs::path> files;
  for (const platform::DirEntry& entry : *entries) {
    const std::string name = path_to_utf8(entry.path.filename());
    // The length test shuts out a file named just ".toml", whose id would be empty; "a.toml" has 6
    // characters and gives "a".
    if (name.size() > 5 && name.ends_with(".toml")) files.push_back(entry.path);
  }
  // Makes the order independent of how the file system lists the folder.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    const std::string file_name = path_to_utf8(path.filename());
    const std::string stem = file_name.substr(0, file_name.size() - 5);
    if (taken.contains(stem)) {
      config::log_resource_choice("shuangpin", fmt::format("shuangpin/{}.toml", stem), path, false);
      continue;
    }
    taken.insert(stem);
    Result<std::string> text = read_file(path);
    if (!text) {
      log::warn(kTargetSchemaMethods, "双拼布局枚举跳过 {}: {}", path_to_utf8(path),
                fmt::format("读取双拼布局 {} 失败: {}", path_to_utf8(path), text.error().message));
      continue;
    }
    Result<engine::pinyin::ShuangpinLayout> layout = engine::pinyin::parse_shuangpin_layout(*text);
    if (!layout) {
      log::warn(kTargetSchemaMethods, "双拼布局枚举跳过 {}: {}", path_to_utf8(path), layout.error().message);
      continue;
    }
    // A differing id inside the file is only logged; the reply uses the file name, which is also
    // what the duplicate check goes by.
    if (!layout->meta.id.empty() && layout->meta.id != stem) {
      log::warn(kTargetSchemaMethods, "双拼布局文件名 {} 与 [meta].id=\"{}\" 不符，以文件名为准", stem, layout->meta.id);
    }
    out.push_back(json{{"id", stem}, {"name", layout->meta.name.empty() ? stem : layout->meta.name}});
  }
}

}  // namespace

// Creates the folder if needed, so a caller gets either an existing directory or an error. A
// directory that is already there is not an error for create_directories.
Result<fs::path> user_schemas_dir(engine::EngineManager& m) {
  if (!m.user_data_dir()) return fail("无用户配置目录");
  fs::path folder = config::data_root(*m.user_data_dir() / "schemas");
  // Resolved at start-up, so no link: one swapped in since is no more followed than the listing
  // follows it.
  if (platform::entry_kind(folder) == platform::EntryKind::Link)
    return fail("不写入链接指向之处: {}", path_to_utf8(folder));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("{}", ec.message());
  return folder;
}

std::optional<fs::path> system_schemas_dir(engine::EngineManager& m) {
  if (!m.resource_dir()) return std::nullopt;
  fs::path folder = *m.resource_dir() / "schemas";
  std::error_code ec;
  // The error_code overload returns false instead of throwing, so a folder that cannot be examined
  // counts as absent.
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

Result<json> schema_rebuild_cache(coordinator::Coordinator& c) {
  engine::EngineManager& m = c.engines();
  // Engines and cache files are only dropped here; nothing is built in this call. Without a cache
  // folder both counts stay 0.
  for (const std::string& id : m.schema_ids()) m.invalidate_schema(id);
  uint64_t removed = 0, failed = 0;
  if (const std::optional<fs::path> cache = engine::cache_folder()) engine::purge_cache_dir(*cache, removed, failed);
  return json{{"failed", failed}, {"removed", removed}};
}

Result<json> schema_set_dict_enabled(coordinator::Coordinator& c, const json& params) {
  auto id = read_schema_id(params);
  if (!id) return fail(id.error());
  auto dict_id = read_required_string(params, "dictId");
  if (!dict_id) return fail(dict_id.error());
  const bool enabled = read_bool_param(params, "enabled", true);
  engine::EngineManager& m = c.engines();
  std::lock_guard lock(scheme::schema_override_lock(*id));
  // Loaded with the override, because the switch list is written anew in full below and has to
  // include the choices made earlier.
  std::optional<scheme::Schema> schema = load_with_override(m, *id);
  if (!schema) return std::unexpected(schema_not_found_error(*id));
  bool matched = false;
  for (scheme::DictSpec& d : schema->dictionaries) {
    if (d.id == *dict_id) {
      d.enabled = enabled;
      matched = true;
    }
  }
  if (!matched) return fail("方案 {} 无附加词库 {}", *id, *dict_id);
  toml::array switches;
  for (const scheme::DictSpec& d : schema->dictionaries) {
    // Only dictionaries with an id and an explicit state are written. With a unset, b on and c now
    // switched off, the list holds b true and c false, and a keeps following its default.
    if (d.id.empty() || !d.enabled) continue;
    toml::table entry;
    entry.insert("id", d.id);
    entry.insert("enabled", *d.enabled);
    switches.push_back(std::move(entry));
  }
  toml::table table;
  // Starts from the stored override so that its other settings survive; only the dictionaries key
  // is replaced.
  if (m.overrides_dir()) {
    if (auto current = scheme::load_schema_override(*id, *m.overrides_dir())) table = std::move(*current);
  }
  table.insert_or_assign("dictionaries", std::move(switches));
  if (auto saved = m.save_schema_overrides(*id, table); !saved) return fail(saved.error());
  // Tried only once the choice is saved. The result goes into the reply as live, while ok means
  // that the override was written.
  const bool live = m.set_dict_enabled(*id, *dict_id, enabled);
  return json{{"live", live}, {"ok", true}};
}

Result<json> schema_layouts(coordinator::Coordinator& c) {
  engine::EngineManager& m = c.engines();
  json out = json::array();
  if (!m.resource_dir()) return out;
  std::set<std::string, std::less<>> taken;
  // The user's folder goes first, so its ids are taken before the installed layouts are read.
  if (m.user_data_dir()) collect_layouts(config::data_root(*m.user_data_dir() / "schemas") / "shuangpin", taken, out);
  collect_layouts(*m.resource_dir() / "schemas" / "shuangpin", taken, out);
  // Puts both folders into one common order; layouts with equal keys stay in the order they were
  // collected.
  std::stable_sort(out.begin(), out.end(), [](const json& a, const json& b) {
    return layout_order_key(a["id"].get_ref<const std::string&>()) < layout_order_key(b["id"].get_ref<const std::string&>());
  });
  return out;
}

}  // namespace kavelune::webdata
