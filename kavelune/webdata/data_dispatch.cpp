/*
 * Routes one request by its method name: the name is looked up in a constant table, and the row
 * found says whether its handler takes the whole context or only the coordinator. The rows hold
 * functions of a common signature, so the small adapters above the table reshape the calls of
 * handlers whose arguments differ. The lookup comes first and the check for a coordinator last, so
 * an unknown name is reported as unknown even on a context that has none. No state is kept here
 * between calls.
 */
#include "kavelune/webdata/data_dispatch.h"

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/rpc/params.h"
#include "kavelune/webdata/bundle_methods.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/schema_methods.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;
using coordinator::Coordinator;
constexpr std::string_view kTargetWebdataDispatch = "kavelune::webdata";

// The restart waits 200 ms so that the answer reaches the client before the process goes.
Result<json> system_restart(const WebdataContext& context, const json&) {
  // Only a failure to start the thread is answered as an error. The body runs later on that
  // thread, outside this try, so nothing it does can reach the catch below.
  try {
    // The function is copied into the lambda because the thread outlives this call, and a
    // reference to the context could dangle by the time it wakes.
    start_detached_thread([restart = context.restart] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Calling an empty std::function throws, so a context with no restart channel sends nothing.
      // The answer does not wait for this call and so does not tell its result.
      if (restart) restart();
    });
  } catch (const std::exception& e) {
    log::error(kTargetWebdataDispatch, "system.restart: cannot start its thread: {}", e.what());
    return fail("重启失败: {}", e.what());
  }
  return json{{"ok", true}};
}

// Needs nothing from the context, so its row uses `run_alone` and it answers without a coordinator
// too.
Result<json> schema_references(const WebdataContext&, const json&) { return json::object(); }

// The methods whose handlers take other arguments than the coordinator and the params.
Result<json> schema_active_of(Coordinator& c, const json&) { return schema_active(c); }
Result<json> schema_rebuild_cache_of(Coordinator& c, const json&) { return schema_rebuild_cache(c); }
Result<json> schema_layouts_of(Coordinator& c, const json&) { return schema_layouts(c); }
// The store is lent as a bare pointer for the length of the call. A coordinator can be built
// without a store, as the tests do.
Result<json> schema_delete_of(Coordinator& c, const json& params) { return schema_delete(c, c.store().get(), params); }
Result<json> backup_create_of(Coordinator& c, const json& params) { return backup_create(c, c.store().get(), params); }
// The coordinator goes unused, but the row is a `run` one, so this method still answers "not built
// into this program" on a context without a coordinator.
Result<json> backup_inspect_of(Coordinator&, const json& params) { return backup_inspect(params); }
Result<json> backup_restore_of(Coordinator& c, const json& params) {
  return backup_restore(c, c.store().get(), params);
}

// A row of two members leaves `run_alone` null; a row for `run_alone` has to write the nullptr for
// `run`. Each row must set one of the two. Names must be unique, since the lookup stops at the
// first match. The order of rows does not matter to it.
constexpr WebdataMethod kMethods[] = {
    {"dict.add", dict_add},
    {"dict.clear", dict_clear},
    {"dict.stats", dict_stats},
    {"dict.search", dict_search},
    {"dict.update", dict_update},
    {"dict.remove", dict_remove},
    {"dict.encode", dict_encode},
    {"dict.listPaged", dict_list_paged},
    {"dict.genPinyin", dict_gen_pinyin},
    {"dict.export", dict_export},
    {"dict.import", dict_import},
    {"dict.encodeWords", dict_encode_words},
    {"dict.previewImport", dict_preview_import},
    {"temp.list", temp_list},
    {"temp.clear", temp_clear},
    {"temp.remove", temp_remove},
    {"temp.promote", temp_promote},
    {"temp.promoteAll", temp_promote_all},
    {"freq.clear", freq_clear},
    {"freq.delete", freq_delete},
    {"freq.listPaged", freq_list_paged},
    {"shadow.pin", shadow_pin},
    {"shadow.list", shadow_list},
    {"shadow.delete", shadow_delete},
    {"shadow.addRule", shadow_add_rule},
    {"shadow.removeRule", shadow_remove_rule},
    {"phrase.add", phrase_add},
    {"phrase.list", phrase_list},
    {"phrase.update", phrase_update},
    {"phrase.remove", phrase_remove},
    {"phrase.export", phrase_export},
    {"phrase.import", phrase_import},
    {"phrase.resetSystem", phrase_reset_system},
    {"phrase.resetDefault", phrase_reset_default},
    {"phrase.listUser", phrase_list_user},
    {"phrase.listSystem", phrase_list_system},
    {"phrase.setEnabled", phrase_set_enabled},
    {"quick.list", quick_list},
    {"quick.move", quick_move},
    {"quick.export", quick_export},
    {"quick.import", quick_import},
    {"quick.resetKind", quick_reset_kind},
    {"quick.previewImport", quick_preview_import},
    {"quick.setEnabled", quick_set_enabled},
    {"quick.resetEntry", quick_reset_entry},
    {"theme.list", theme_list},
    {"theme.delete", theme_delete},
    {"theme.preview", theme_preview},
    {"theme.getText", theme_get_text},
    {"theme.importFromText", theme_import_from_text},
    {"theme.importFromUrl", theme_import_from_url},
    {"schema.list", schema_list},
    {"schema.active", schema_active_of},
    {"schema.setActive", schema_set_active},
    {"schema.saveConfig", schema_save_config},
    {"schema.invalidate", schema_invalidate},
    {"schema.references", nullptr, schema_references},
    {"schema.resetConfig", schema_reset_config},
    {"schema.rebuildCache", schema_rebuild_cache_of},
    {"schema.setDictEnabled", schema_set_dict_enabled},
    {"schema.layouts", schema_layouts_of},
    {"schema.delete", schema_delete_of},
    {"schema.getConfig", schema_get_config},
    {"stats.daily", stats_daily},
    {"stats.summary", stats_summary},
    {"stats.clear", stats_clear},
    {"stats.pruneBefore", stats_prune_before},
    {"backup.create", backup_create_of},
    {"backup.inspect", backup_inspect_of},
    {"backup.restore", backup_restore_of},
    {"scheme.exportPackage", scheme_export_package},
    {"scheme.importPackage", scheme_import_package},
    {"scheme.previewImport", scheme_preview_import},
    {"system.restart", nullptr, system_restart},
};

}  // namespace

// A view of the static table, valid for the life of the program.
std::span<const WebdataMethod> webdata_methods() { return kMethods; }

Result<json> dispatch_webdata_method(const WebdataContext& context, std::string_view method, const json& params) {
  const auto found = std::find_if(std::begin(kMethods), std::end(kMethods),
                                  [&](const WebdataMethod& m) { return m.name == method; });
  // An unmatched name is the caller's own text, so it passes through rpc::echoed_text; in the
  // message further down it equals a table name and is used as it is.
  if (found == std::end(kMethods)) return fail("unknown method: {}", rpc::echoed_text(method));
  // Tested before the coordinator, which is what lets schema.references and system.restart run
  // without one.
  if (found->run_alone) return found->run_alone(context, params);
  if (!context.coordinator) return fail("{}: not built into this program", method);
  // Reached only when `run_alone` is null, so `run` is called with no null test of its own.
  return found->run(*context.coordinator, params);
}

}  // namespace kavelune::webdata
