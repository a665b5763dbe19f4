#include "kavelune/platform/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace kavelune::platform {

Result<void> secure_random_bytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    // Large requests come back in pieces; a signal may interrupt one.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("getrandom: {}", std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace kavelune::platform
