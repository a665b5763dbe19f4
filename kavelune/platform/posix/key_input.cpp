#include "kavelune/platform/key_input.h"

namespace kavelune::platform {

Result<size_t> send_key_inputs(std::span<const KeyInput>) {
  return fail("key input is not available on this system");
}

}  // namespace kavelune::platform
