/*
 * Routes a data method's name to the function that serves it and hands back that function's
 * result. A name must first appear in `kMethods`; then come the two methods that need no
 * coordinator, then the schema, backup and scheme package methods by direct comparison, and last
 * the table behind `find_data_method`. A listed name that reaches the end without a handler gets a
 * different refusal from an unlisted one, so a new method needs both an entry in the list and a
 * handler.
 */
#include "kavelune/webdata/dispatch.h"

#include <algorithm>
#include <thread>

#include <nlohmann/json.hpp>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/webdata/bundle_methods.h"
#include "kavelune/webdata/data_methods.h"
#include "kavelune/webdata/schema_methods.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;
constexpr std::string_view kTargetWebdataDispatch = "kavelune::webdata";

// Every data method's name, those this program serves and those still to come.
constexpr std::string_view kMethods[] = {
    "dict.add", "dict.clear", "dict.stats", "dict.search", "dict.update", "dict.remove", "dict.encode",
    "dict.listPaged", "dict.genPinyin", "dict.export", "dict.import", "dict.encodeWords", "dict.previewImport",
    "temp.list", "temp.clear", "temp.remove", "temp.promote", "temp.promoteAll", "freq.clear", "freq.delete",
    "freq.listPaged", "shadow.pin", "shadow.list", "shadow.delete", "shadow.addRule", "shadow.removeRule",
    "phrase.add", "phrase.list", "phrase.update", "phrase.remove", "phrase.export", "phrase.import",
    "phrase.resetSystem", "phrase.resetDefault", "phrase.listUser", "phrase.listSystem", "phrase.setEnabled",
    "quick.list", "quick.move", "quick.export", "quick.import", "quick.resetKind", "quick.previewImport",
    "quick.setEnabled", "quick.resetEntry", "theme.list", "theme.delete", "theme.preview", "theme.getText",
    "theme.importFromText", "theme.importFromUrl", "schema.list", "schema.active", "schema.setActive",
    "schema.saveConfig", "schema.invalidate", "schema.references", "schema.resetConfig", "schema.rebuildCache",
    "schema.setDictEnabled", "schema.layouts", "schema.delete", "schema.getConfig", "stats.daily",
    "stats.summary", "stats.clear", "stats.pruneBefore", "backup.create", "backup.inspect", "backup.restore",
    "scheme.exportPackage", "scheme.importPackage", "scheme.previewImport", "system.restart"};

// The restart waits 200 ms so that the answer reaches the client before the process goes.
Result<json> system_restart(const WebdataContext& context) {
  try {
    // The callback is copied into the thread because `context` is only a reference and may be gone
    // when the wait ends. Starting a thread can throw, which the handler below turns into an
    // ordinary refusal.
    start_detached_thread([restart = context.restart] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // Calling an empty `std::function` would throw inside the detached thread, beyond the reach
      // of the try block around its start.
      if (restart) restart();
    });
  } catch (const std::exception& e) {
    log::error(kTargetWebdataDispatch, "system.restart: cannot start its thread: {}", e.what());
    return fail("重启失败: {}", e.what());
  }
  // Says only that the thread was started; the callback has not run yet and its result is not
  // looked at.
  return json{{"ok", true}};
}

}  // namespace

Result<json> dispatch_webdata_method(const WebdataContext& context, std::string_view method, const json& params) {
  // The list decides which refusal a name gets, so a method with a handler below but no entry here
  // would be answered as unknown.
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods)) {
    return fail("unknown method: {}", method);
  }
  // Handled before the coordinator check, so a restart can be asked for even when the context
  // holds no coordinator.
  if (method == "system.restart") return system_restart(context);
  if (method == "schema.references") return json::object();
  if (!context.coordinator) return fail("{}: not built into this program", method);
  coordinator::Coordinator& c = *context.coordinator;
  if (method == "schema.list") return schema_list(c, params);
  if (method == "schema.active") return schema_active(c);
  if (method == "schema.setActive") return schema_set_active(c, params);
  if (method == "schema.getConfig") return schema_get_config(c, params);
  if (method == "schema.saveConfig") return schema_save_config(c, params);
  if (method == "schema.resetConfig") return schema_reset_config(c, params);
  if (method == "schema.invalidate") return schema_invalidate(c, params);
  if (method == "schema.rebuildCache") return schema_rebuild_cache(c);
  if (method == "schema.setDictEnabled") return schema_set_dict_enabled(c, params);
  if (method == "schema.layouts") return schema_layouts(c);
  if (method == "schema.delete") return schema_delete(c, c.store().get(), params);
  if (method == "backup.create") return backup_create(c, c.store().get(), params);
  if (method == "backup.inspect") return backup_inspect(params);
  if (method == "backup.restore") return backup_restore(c, c.store().get(), params);
  if (method == "scheme.exportPackage") return scheme_export_package(c, params);
  if (method == "scheme.previewImport") return scheme_preview_import(c, params);
  if (method == "scheme.importPackage") return scheme_import_package(c, params);
  // The dictionary import and export methods, among others, are found through this table rather
  // than compared by name here. A null result means that no handler exists and falls through to
  // the refusal.
  if (DataMethodFn data_method = find_data_method(method)) return data_method(c, params);
  return fail("{}: not built into this program", method);
}

}  // namespace kavelune::webdata
