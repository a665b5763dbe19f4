#include "kavelune/platform/message_pipe.h"

namespace kavelune::platform {

Result<std::vector<uint8_t>> read_message(MessagePipe& pipe, size_t limit) {
  std::vector<uint8_t> message(std::min<size_t>(limit, 4096));
  size_t filled = 0;
  bool too_long = false;
  for (;;) {
    if (filled == message.size()) {
      if (message.size() >= limit) {
        // Drain the rest so that the next read starts at a message boundary.
        too_long = true;
        filled = 0;
      } else {
        message.resize(std::min(limit, message.size() * 2));
      }
    }
    auto part = pipe.read(std::span(message).subspan(filled));
    if (!part) return fail(part.error());
    filled += part->bytes;
    if (!part->more) break;
  }
  if (too_long) return fail("message longer than {} bytes", limit);
  message.resize(filled);
  return message;
}

}  // namespace kavelune::platform
