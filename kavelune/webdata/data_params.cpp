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

uint64_t read_u64_param(const json& params, std::string_view name, uint64_t fallback) {
  const json* v = data_param_member(params, name);
  if (!v) return fallback;
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer() && v->get<int64_t>() >= 0) return static_cast<uint64_t>(v->get<int64_t>());
  return fallback;
}

std::optional<int32_t> read_opt_i32_param(const json& params, std::string_view name) {
  const json* v = data_param_member(params, name);
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t{INT64_MAX}) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->get<int64_t>())));
}

int32_t read_i32_param(const json& params, std::string_view name) { return read_opt_i32_param(params, name).value_or(0); }

std::optional<std::string> read_opt_string(const json& params, std::string_view name) {
  const json* v = data_param_member(params, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<SortSpec> read_sort_spec(const json& params, std::span<const std::string_view> allowed) {
  std::optional<std::string> by = read_opt_string(params, "sortBy");
  if (!by || std::find(allowed.begin(), allowed.end(), *by) == allowed.end()) return std::nullopt;
  return SortSpec{*by, read_opt_string(params, "sortOrder") == "desc"};
}

std::optional<UserDataSection> user_data_section_of(std::string_view name) {
  if (name == "words" || name == "userWords" || name == "user_words") return UserDataSection::UserWords;
  if (name == "tempWords" || name == "temp_words") return UserDataSection::TempWords;
  if (name == "freq") return UserDataSection::Freq;
  if (name == "shadow") return UserDataSection::Shadow;
  return std::nullopt;
}

std::optional<std::vector<UserDataSection>> read_sections_param(const json& params) {
  const json* v = data_param_member(params, "sections");
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<UserDataSection> out;
  for (const json& e : *v) {
    if (!e.is_string()) continue;
    if (auto s = user_data_section_of(e.get<std::string>())) out.push_back(*s);
  }
  return out;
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

json user_word_item(std::string_view code, uint64_t syllable_mask, std::string_view text, int32_t weight) {
  return json{{"code", store::join_syllable_code(code, syllable_mask)},
              {"enabled", true},
              {"text", store::escape_field(text)},
              {"weight", weight}};
}

json ok_object() { return json{{"ok", true}}; }

}  // namespace kavelune::webdata
