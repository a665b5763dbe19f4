#include "kavelune/webdata/data_params.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "kavelune/coordinator/coordinator.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/conventions.h"

namespace kavelune::webdata {

using nlohmann::json;

namespace {
const json* data_param_member(const json& params, std::string_view name) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(name);
  return it == params.end() ? nullptr : &*it;
}
}  // namespace

std::optional<int32_t> read_opt_i32_param(const json& params, std::string_view name) {
  const json* v = data_param_member(params, name);
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t{INT64_MAX}) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->get<int64_t>())));
}

std::optional<std::string> read_opt_string(const json& params, std::string_view name) {
  const json* v = data_param_member(params, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

Result<SchemeKey> read_scheme_key(coordinator::Coordinator& c, const json& params) {
  auto id = read_required_string(params, "schemaId");
  if (!id) return std::unexpected(id.error());
  // The id names files below the schemes folders: a path part never reaches them.
  if (!scheme::is_plain_schema_id(*id)) return std::unexpected(schema_not_found_error(*id));
  std::string key = c.engines().storage_schema_id(*id);
  return SchemeKey{std::move(*id), std::move(key)};
}

Result<store::Store*> require_store(coordinator::Coordinator& c) {
  if (!c.store()) return fail("{}", kNoStoreError);
  return c.store().get();
}

json ok_object() { return json{{"ok", true}}; }

}  // namespace kavelune::webdata
