#include "kavelune/platform/os_error.h"

#include <cerrno>

namespace kavelune::platform {

uint32_t last_os_error() { return static_cast<uint32_t>(errno); }

}  // namespace kavelune::platform
