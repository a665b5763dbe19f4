// kavelune/webdata/conventions.h: what the data methods share: parameter readers, the common
// error texts, a scheme's engine label, and the operations on a scheme's JSON form that the
// scheme configuration methods use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/config/toml_value.h"
#include "kavelune/rpc/params.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::webdata {

Error missing_param_error(std::string_view name);     // "缺少参数 {}"
Error schema_not_found_error(std::string_view id);    // "方案不存在: {}"
inline constexpr std::string_view kNoStoreError = "无持久化存储";

// The readers of the request's params, shared with the control pipe's router.
using rpc::find_array_param;
using rpc::find_param;
using rpc::find_string_param;
using rpc::read_bool_param;
using rpc::read_i32_param;
using rpc::read_opt_bool_param;
using rpc::read_opt_i32_param;
using rpc::read_u64_param;

// The member when `params` is an object holding it as a text; otherwise the missing-parameter error.
Result<std::string> read_required_string(const nlohmann::json& params, std::string_view name);

struct SortSpec {
  std::string field;  // empty: no sorting
  bool descending = false;
  friend bool operator==(const SortSpec&, const SortSpec&) = default;
};
// `sortBy` when it names one of `allowed` exactly, descending only for `sortOrder` "desc".
SortSpec read_sort_spec(const nlohmann::json& params, std::span<const std::string_view> allowed);

enum class UserDataSection : uint8_t { UserWords, TempWords, Freq, Shadow };
std::optional<UserDataSection> user_data_section_of(std::string_view name);
// None without a `sections` list (every section); the named sections in list order otherwise,
// elements that name none skipped, so a list can select nothing.
std::optional<std::vector<UserDataSection>> read_sections_param(const nlohmann::json& params);

// {code (spaces between syllables restored), enabled: true, text (escaped), weight}.
nlohmann::json user_word_item(std::string_view code, uint64_t syllable_mask, std::string_view text, int32_t weight);

// `id` read and checked to be one plain name (no path parts): "方案不存在: {}" otherwise.
Result<std::string> read_schema_id(const nlohmann::json& params);

// "mixed", "english" (the engine kind, ASCII case ignored), else "pinyin" or "codetable".
std::string_view schema_engine_label(const scheme::Schema& schema);

// A copy without the top-level members the reading adds (`effectiveCodetable`, `leadingCodeKeys`).
nlohmann::json strip_computed_config_keys(const nlohmann::json& value);
// Same kind and value; 1 and 1.0 differ, lists compare element by element.
bool json_values_equal(const nlohmann::json& a, const nlohmann::json& b);
// What of `edited` differs from `baseline`: objects member by member, anything else whole;
// none when nothing differs. Members only the baseline has are not represented.
std::optional<nlohmann::json> config_json_diff(const nlohmann::json& baseline, const nlohmann::json& edited);
// Never fails: nulls inside objects and lists are left out, a null alone becomes "".
config::TomlValue scheme_json_to_toml(const nlohmann::json& value);

// (rank, id): xiaohe, ziranma, sogou, mspy, abc, ziguang first, then every other id.
std::pair<uint32_t, std::string_view> layout_order_key(std::string_view id);

// The first names of the punctuation keys whose character may begin a code of the scheme.
std::vector<std::string> leading_code_keys(const scheme::Schema& schema, std::string_view id);

}  // namespace kavelune::webdata
