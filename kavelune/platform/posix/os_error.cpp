#include "kavelune/platform/os_error.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace kavelune::platform {

std::string os_error_text(uint32_t code) {
  if (const char* own = own_error_text(code)) return fmt::format("{} (os error {})", own, code);
  return fmt::format("{} (os error {})", std::strerror(static_cast<int>(code)), code);
}

uint32_t last_os_error() { return static_cast<uint32_t>(errno); }

}  // namespace kavelune::platform
