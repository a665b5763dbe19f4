#include "kavelune/platform/input_profile.h"

namespace kavelune::platform {

Result<void> uninstall_input_profile(std::string_view) {
  return fail("Failed to load input.dll: {}", "no input-method profiles on this system");
}

}  // namespace kavelune::platform
