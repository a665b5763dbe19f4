// kavelune/base/result.h
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace kavelune {

// The failure of an operation: the message a caller logs or shows, with the operation's own
// words first and the offending value after a colon.
struct Error {
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// The usual way to fail: `return fail("cannot open {}: {}", path, why);`
template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error{fmt::format(format, std::forward<Args>(args)...)});
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace kavelune
