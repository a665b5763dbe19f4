#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/env_p.h"

namespace kavelune::platform {

Result<std::optional<std::string>> get_env(std::string_view name) {
  if (auto ok = check_env_name(name); !ok) return fail(ok.error());
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  std::string text(value);
  if (!is_valid_utf8(text)) return fail("environment variable {} is not valid UTF-8", name);
  return text;
}

Result<void> set_env(std::string_view name, std::string_view value) {
  if (auto ok = check_env_name(name); !ok) return fail(ok.error());
  if (auto ok = check_env_value(name, value); !ok) return fail(ok.error());
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return fail("cannot set environment variable {}: {}", name, std::strerror(errno));
  }
  return {};
}

Result<void> unset_env(std::string_view name) {
  if (auto ok = check_env_name(name); !ok) return fail(ok.error());
  if (::unsetenv(std::string(name).c_str()) != 0) {
    return fail("cannot unset environment variable {}: {}", name, std::strerror(errno));
  }
  return {};
}

}  // namespace kavelune::platform
