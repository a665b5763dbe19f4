// kavelune/rpc/params.h: reading a request's params, for the router's own methods and the data
// methods behind it. A params that is not an object holds no member, and a member of another
// JSON type than a reader takes counts as absent; members nobody reads are no error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kavelune::rpc {

// The member, of any type.
const nlohmann::json* find_param(const nlohmann::json& params, std::string_view name);
// The member when it is a JSON text.
const std::string* find_string_param(const nlohmann::json& params, std::string_view name);
// The member when it is a JSON list.
const nlohmann::json* find_array_param(const nlohmann::json& params, std::string_view name);

// The member when it is a JSON boolean.
std::optional<bool> read_opt_bool_param(const nlohmann::json& params, std::string_view name);
// As `read_opt_bool_param`, `fallback` for nothing.
bool read_bool_param(const nlohmann::json& params, std::string_view name, bool fallback);
// The member when it is a JSON integer that is not negative, else `fallback`.
uint64_t read_u64_param(const nlohmann::json& params, std::string_view name, uint64_t fallback);
// The member's low 32 bits, taken as signed, when it is a JSON integer that fits in 64 signed
// bits; nothing for any other value.
std::optional<int32_t> read_opt_i32_param(const nlohmann::json& params, std::string_view name);
// As `read_opt_i32_param`, 0 for nothing.
int32_t read_i32_param(const nlohmann::json& params, std::string_view name);

// A caller's text as an error message or a log line quotes it: at most `max_bytes` of it, cut
// at a character boundary and marked "…" where cut, so that a request of megabytes never comes
// back in its own error answer.
inline constexpr size_t kEchoedTextBytes = 256;
std::string echoed_text(std::string_view text, size_t max_bytes = kEchoedTextBytes);

}  // namespace kavelune::rpc
