// kavelune/rpc/frame.h: the frames of the control and events pipes: a 4-byte big-endian length,
// then that many bytes of UTF-8 JSON. One codec for the servers, the client, tests and benches.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"
#include "kavelune/platform/message_pipe.h"

namespace kavelune::rpc {

inline constexpr uint32_t kMaxFrameBody = 16u * 1024 * 1024;  // 16 MiB, itself allowed

// The length prefix and the body in one buffer.
std::string encode_frame(std::string_view body);

struct FrameLimits {
  uint32_t max_body = kMaxFrameBody;
  // Once the first byte of a frame is in, the whole frame must arrive within this time; between
  // frames a connection may wait as long as it likes.
  std::chrono::milliseconds finish_within = std::chrono::seconds(10);
};

// One frame's body. Fails (and the connection should end) at the end of the connection, on a
// length of 0 or above the limit (the body is not read), and when a begun frame is not done in
// time. The body buffer grows as bytes arrive, so a length alone reserves nothing.
Result<std::string> read_frame(platform::MessagePipe& pipe, const FrameLimits& limits = {});

// Why a frame could not be read, for a client that tells a closed connection from a bad answer.
enum class FrameFault : uint8_t {
  Io,         // the connection ended or failed before the frame was whole
  Empty,      // a length of 0
  Oversized,  // a length above the limit; `length` holds it, the body was not read
  Late,       // a begun frame was not finished in time
};
struct FrameError {
  FrameFault fault = FrameFault::Io;
  uint32_t length = 0;
  std::string message;
};
std::expected<std::string, FrameError> read_frame_checked(platform::MessagePipe& pipe, const FrameLimits& limits = {});

}  // namespace kavelune::rpc
