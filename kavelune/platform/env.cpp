#include "kavelune/platform/env.h"

#include "kavelune/base/utf8.h"
#include "kavelune/platform/env_p.h"

namespace kavelune::platform {

Result<void> check_env_name(std::string_view name) {
  if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos ||
      !is_valid_utf8(name)) {
    // The name may be the bad part, so it is shown only where it is printable UTF-8.
    return fail("invalid environment variable name: \"{}\"", is_valid_utf8(name) ? name : "?");
  }
  return {};
}

Result<void> check_env_value(std::string_view name, std::string_view value) {
  if (value.find('\0') != std::string_view::npos) {
    return fail("cannot set environment variable {}: the value holds a NUL character", name);
  }
  if (!is_valid_utf8(value)) {
    return fail("cannot set environment variable {}: the value is not valid UTF-8", name);
  }
  return {};
}

EnvReader process_env_reader() {
  return [](std::string_view name) { return get_env(name); };
}

}  // namespace kavelune::platform
