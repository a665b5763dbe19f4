#include "kavelune/platform/secure_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace kavelune::platform {

Result<void> secure_random_bytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(out.size() - done, 1u << 30));
    const NTSTATUS status = BCryptGenRandom(nullptr, out.data() + done, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) return fail("BCryptGenRandom: status 0x{:08x}", static_cast<uint32_t>(status));
    done += piece;
  }
  return {};
}

}  // namespace kavelune::platform
