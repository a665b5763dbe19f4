// kavelune/cmdbar/args.h: argument readings shared by the built-in functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/cmdbar/host_services.h"
#include "kavelune/cmdbar/registry.h"
#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

// A whole number: trimmed; a decimal integer as it is, else a decimal float truncated toward
// zero (NaN 0, beyond the range the nearest limit). Errors name `function`.
CmdResult<int64_t> parse_int_arg(std::string_view function, std::string_view text);

// Byte by byte: letters, digits and - . _ ~ stay, a space is '+', all else %XX.
std::string url_query_encode(std::string_view text);

// "1", "on", "yes", "true" / "0", "no", "off", "false", trimmed and case-blind.
CmdResult<bool> parse_bool_param(std::string_view function, std::string_view param, std::string_view value);
// Decimal digits with an optional '+', fitting 64 bits.
CmdResult<uint64_t> parse_count_param(std::string_view function, std::string_view param, std::string_view value);

// The value of a named argument, or nothing.
const std::string* find_named(NamedArgs named, std::string_view name);

// Host access: the record and the field, or the service-unavailable error naming `function`.
template <typename Host>
CmdResult<Host*> host_field(EvalContext& context, std::shared_ptr<Host> HostServices::*field, std::string_view function) {
  const HostServices* hosts = context.host_services();
  if (!hosts || !(hosts->*field)) return service_unavailable(function);
  return (hosts->*field).get();
}

// A host error as the function's error.
inline CmdResult<std::string> from_host(std::string_view function, Result<void> r);
inline CmdResult<std::string> from_host(std::string_view function, Result<std::string> r);

// Host access, then one operation: `with_host(c, &HostServices::keys, "key.tap", [&](KeyInjector& k)
// { return k.tap(combo); })`.
template <typename Host, typename Call>
CmdResult<std::string> with_host(EvalContext& context, std::shared_ptr<Host> HostServices::*field,
                                 std::string_view function, Call call) {
  auto host = host_field(context, field, function);
  if (!host) return std::unexpected(std::move(host.error()));
  return from_host(function, call(**host));
}

inline CmdResult<std::string> from_host(std::string_view function, Result<void> r) {
  if (!r) return function_error(function, std::move(r.error().message));
  return std::string();
}
inline CmdResult<std::string> from_host(std::string_view function, Result<std::string> r) {
  if (!r) return function_error(function, std::move(r.error().message));
  return std::move(*r);
}

}  // namespace kavelune::cmdbar
