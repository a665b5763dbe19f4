// kavelune/platform/key_input.h: synthetic keyboard input into the focused window. Systems
// without it (the POSIX build) report the operation as not available.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// One event of a batch: a virtual key pressed or released, or one UTF-16 code unit typed as
// itself whatever the keyboard layout.
struct KeyInput {
  uint32_t code = 0;  // the virtual key, or the code unit when `text`
  bool up = false;
  bool text = false;
  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// The batch as one call into the system's input stream, so no other thread's events land in
// between; the number of events the system took (fewer than given when it refused some).
Result<size_t> send_key_inputs(std::span<const KeyInput> batch);

}  // namespace kavelune::platform
