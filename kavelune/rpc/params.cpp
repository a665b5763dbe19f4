/*
 * Reads optional members of a request's JSON parameters, treating a member of the wrong type like
 * a missing one. The typed readers go through find_param and answer with null, nullopt or the
 * caller's fallback instead of an error. Returned pointers point into `params`, so they hold only
 * while it lives unchanged. echoed_text stands apart and shortens a text.
 */
#include "kavelune/rpc/params.h"

#include <nlohmann/json.hpp>

#include "kavelune/base/utf8.h"

namespace kavelune::rpc {

using nlohmann::json;

const json* find_param(const json& params, std::string_view name) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(name);
  return it == params.end() ? nullptr : &*it;
}

const std::string* find_string_param(const json& params, std::string_view name) {
  const json* member = find_param(params, name);
  // The type is tested first because get_ref throws on a mismatch.
  return member && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
}

const json* find_array_param(const json& params, std::string_view name) {
  const json* member = find_param(params, name);
  return member && member->is_array() ? member : nullptr;
}

std::optional<bool> read_opt_bool_param(const json& params, std::string_view name) {
  const json* member = find_param(params, name);
  return member && member->is_boolean() ? std::optional<bool>(member->get<bool>()) : std::nullopt;
}

bool read_bool_param(const json& params, std::string_view name, bool fallback) {
  return read_opt_bool_param(params, name).value_or(fallback);
}

uint64_t read_u64_param(const json& params, std::string_view name, uint64_t fallback) {
  const json* member = find_param(params, name);
  if (!member) return fallback;
  if (member->is_number_unsigned()) return member->get<uint64_t>();
  // Covers a non-negative value stored as signed; -1 and 5.0 both give the fallback.
  if (member->is_number_integer() && member->get<int64_t>() >= 0) return static_cast<uint64_t>(member->get<int64_t>());
  return fallback;
}

std::optional<int32_t> read_opt_i32_param(const json& params, std::string_view name) {
  const json* member = find_param(params, name);
  if (!member || !member->is_number_integer()) return std::nullopt;
  // Above this the int64_t read below would wrap to a negative number.
  if (member->is_number_unsigned() && member->get<uint64_t>() > uint64_t{INT64_MAX}) return std::nullopt;
  // Keeps the low 32 bits instead of clamping: 4294967295 becomes -1 and 4294967297 becomes 1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(member->get<int64_t>())));
}

int32_t read_i32_param(const json& params, std::string_view name) {
  return read_opt_i32_param(params, name).value_or(0);
}

std::string echoed_text(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::string out(text.substr(0, utf8_char_start(text, max_bytes)));
  // These 3 bytes of UTF-8 are not counted in `max_bytes`.
  out += "…";
  return out;
}

}  // namespace kavelune::rpc
