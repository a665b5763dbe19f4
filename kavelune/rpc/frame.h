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

// Writes the frame of `body`; a large body goes out behind its length without being copied.
Result<void> write_frame(platform::MessagePipe& pipe, std::string_view body);

struct FrameLimits {
  uint32_t max_body = kMaxFrameBody;
  // Once the first byte of a frame is in, each further piece of it must follow within this
  // time: a client that stops in the middle of a frame is let go. The time counts the client's
  // silence, never the frame's length or the reader's own pace, so a large frame read by a
  // thread that waits for the cores is not cut off. The reader waits for a frame's first byte as
  // long as it takes (the control server lets go of a connection idle between frames itself,
  // see control_server.h).
  std::chrono::milliseconds finish_within = std::chrono::seconds(10);
};

// One frame's body. Fails (and the connection should end) at the end of the connection, on a
// length of 0 or above the limit (the body is not read), and when a begun frame stops arriving.
// The body buffer grows as bytes arrive, so a length alone reserves nothing.
Result<std::string> read_frame(platform::MessagePipe& pipe, const FrameLimits& limits = {});

// Why a frame could not be read, for a client that tells a closed connection from a bad answer.
enum class FrameFault : uint8_t {
  Io,         // the connection ended or failed before the frame was whole
  Empty,      // a length of 0
  Oversized,  // a length above the limit; `length` holds it, the body was not read
  Late,       // a begun frame stopped arriving
};
struct FrameError {
  FrameFault fault = FrameFault::Io;
  uint32_t length = 0;
  std::string message;
};
std::expected<std::string, FrameError> read_frame_checked(platform::MessagePipe& pipe, const FrameLimits& limits = {});

// The same in two steps, for a server that decides between the length and the body (whether to
// read a large body now): the length, checked as above.
struct FrameHead {
  uint32_t length = 0;
};
std::expected<FrameHead, FrameError> read_frame_head(platform::MessagePipe& pipe, const FrameLimits& limits = {});
// The body `head` announced. A server that made the client wait before reading on finds what
// arrived meanwhile; the wait counts as no silence of the client. The buffer grows with what
// arrives.
std::expected<std::string, FrameError> read_frame_body(platform::MessagePipe& pipe, const FrameHead& head,
                                                       const FrameLimits& limits = {});
// Reads on into `body` (what came of `head`'s body so far) for a server that lends a scarce
// turn to the reading: true once the body is whole; false, with the body as far as it came,
// once the client has kept silent for `silence` in all during this call, so that the turn can
// go to another. Silence is the time spent waiting for bytes that were not there, never the
// reader's own pace; each wait keeps the rule of `finish_within` as above.
std::expected<bool, FrameError> read_frame_body_within(platform::MessagePipe& pipe, const FrameHead& head,
                                                       std::string& body, std::chrono::milliseconds silence,
                                                       const FrameLimits& limits = {});

}  // namespace kavelune::rpc
