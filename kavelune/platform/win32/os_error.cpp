#include <windows.h>

#include "kavelune/platform/os_error.h"

namespace kavelune::platform {

uint32_t last_os_error() { return GetLastError(); }

}  // namespace kavelune::platform
