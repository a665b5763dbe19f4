#include "kavelune/rpc/frame.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace kavelune::rpc {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Reads into `out` until `want` bytes are there; `deadline` counts only once `begun`.
std::expected<void, FrameError> read_exactly(platform::MessagePipe& pipe, std::string& out, size_t want, bool& begun,
                          Clock::time_point& deadline, const FrameLimits& limits) {
  while (out.size() < want) {
    if (begun) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      auto ready = pipe.wait_readable(std::max(left, std::chrono::milliseconds(0)));
      if (!ready) return std::unexpected(FrameError{.message = ready.error().message});
      if (!*ready) {
        return std::unexpected(FrameError{
            .fault = FrameFault::Late,
            .message = fmt::format("a frame was not finished within {} ms", limits.finish_within.count())});
      }
    }
    const size_t have = out.size();
    const size_t chunk = std::min(kReadChunk, want - have);
    out.resize(have + chunk);
    auto got = pipe.read(std::span(reinterpret_cast<uint8_t*>(out.data()) + have, chunk));
    if (!got) {
      out.resize(have);
      return std::unexpected(FrameError{.message = got.error().message});
    }
    out.resize(have + got->bytes);
    if (!begun && got->bytes > 0) {
      begun = true;
      deadline = Clock::now() + limits.finish_within;
    }
  }
  return {};
}

}  // namespace

std::string encode_frame(std::string_view body) {
  const auto n = static_cast<uint32_t>(body.size());
  std::string out;
  out.reserve(body.size() + 4);
  out.push_back(static_cast<char>(n >> 24));
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(n));
  out.append(body);
  return out;
}

std::expected<std::string, FrameError> read_frame_checked(platform::MessagePipe& pipe, const FrameLimits& limits) {
  bool begun = false;
  Clock::time_point deadline{};
  std::string header;
  if (auto r = read_exactly(pipe, header, 4, begun, deadline, limits); !r) return std::unexpected(std::move(r.error()));
  const auto* b = reinterpret_cast<const uint8_t*>(header.data());
  const uint32_t length = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  if (length == 0) return std::unexpected(FrameError{.fault = FrameFault::Empty, .message = "a frame of length 0"});
  if (length > limits.max_body) {
    return std::unexpected(
        FrameError{.fault = FrameFault::Oversized,
                   .length = length,
                   .message = fmt::format("a frame of {} bytes, over the limit of {}", length, limits.max_body)});
  }
  std::string body;
  if (auto r = read_exactly(pipe, body, length, begun, deadline, limits); !r) return std::unexpected(std::move(r.error()));
  return body;
}

Result<std::string> read_frame(platform::MessagePipe& pipe, const FrameLimits& limits) {
  auto body = read_frame_checked(pipe, limits);
  if (!body) return fail("{}", body.error().message);
  return std::move(*body);
}

}  // namespace kavelune::rpc
