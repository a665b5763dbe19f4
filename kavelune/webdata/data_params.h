// kavelune/webdata/data_params.h: what the user-data methods share: the numeric and list
// parameter readers, the sort request of the listings, the section selection, a scheme's
// storage key and the JSON item of a user word.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/store/word_record.h"

namespace kavelune::coordinator {
class Coordinator;
}
namespace kavelune::store {
class Store;
}

// Binds `var` to the result of `expr`, or returns its error from the calling method.
#define KV_TRY(var, expr)  \
  auto var = (expr);       \
  if (!var) return std::unexpected(var.error())

namespace kavelune::webdata {

// A JSON integer of 0 or more; anything else (absent, negative, fractional) gives `fallback`.
uint64_t read_u64_param(const nlohmann::json& params, std::string_view name, uint64_t fallback);
// A JSON integer that fits 64 signed bits, cut to its low 32; anything else gives 0.
int32_t read_i32_param(const nlohmann::json& params, std::string_view name);
// As `read_i32_param`, but nothing when the member is not such an integer.
std::optional<int32_t> read_opt_i32_param(const nlohmann::json& params, std::string_view name);
// The member when it is a JSON text.
std::optional<std::string> read_opt_string(const nlohmann::json& params, std::string_view name);

struct SortSpec {
  std::string field;
  bool descending = false;
};
// `sortBy` when it names one of `allowed` exactly; `sortOrder` "desc" (exact) turns it round.
std::optional<SortSpec> read_sort_spec(const nlohmann::json& params, std::span<const std::string_view> allowed);

enum class UserDataSection : uint8_t { UserWords = 0, TempWords = 1, Freq = 2, Shadow = 3 };
std::optional<UserDataSection> user_data_section_of(std::string_view name);
// Nothing when `sections` is not a list; a list without a usable name selects nothing.
std::optional<std::vector<UserDataSection>> read_sections_param(const nlohmann::json& params);

// The request's scheme id (a plain id, else "方案不存在: ") and the key its user data is kept under.
struct SchemeKey {
  std::string id;
  std::string key;
};
Result<SchemeKey> read_scheme_key(coordinator::Coordinator& c, const nlohmann::json& params);

// The store, or the no-store error.
Result<store::Store*> require_store(coordinator::Coordinator& c);

// {code (spaced), enabled: true, text (escaped), weight}.
nlohmann::json user_word_item(std::string_view code, uint64_t syllable_mask, std::string_view text, int32_t weight);

nlohmann::json ok_object();

}  // namespace kavelune::webdata
