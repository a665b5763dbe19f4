// kavelune/platform/env.h
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// The value of a process environment variable: nullopt when it is unset, an error when it is set
// but not valid Unicode (bytes that are not UTF-8, or on Windows an unpaired surrogate), so that
// a damaged value is reported instead of read half-replaced. A name that is empty or holds '='
// or NUL is an error.
Result<std::optional<std::string>> get_env(std::string_view name);

// Change the process environment. The value must be valid UTF-8 without NUL. An empty value is
// kept as set-and-empty, not as unset.
// Not safe while another thread reads the environment (the C library's getenv is not).
Result<void> set_env(std::string_view name, std::string_view value);
Result<void> unset_env(std::string_view name);

// The environment as a value, so that code which reads variables can be given a fake in tests.
using EnvReader = std::function<Result<std::optional<std::string>>(std::string_view)>;

// Reads the process environment through get_env.
EnvReader process_env_reader();

}  // namespace kavelune::platform
