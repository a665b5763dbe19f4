// kavelune/platform/secure_random.h: bytes from the operating system's cryptographically secure
// random source (getrandom on Linux, the system-preferred RNG of BCrypt on Windows).
#pragma once

#include <cstdint>
#include <span>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Fills the whole buffer or fails; never returns weaker bytes.
Result<void> secure_random_bytes(std::span<uint8_t> out);

}  // namespace kavelune::platform
