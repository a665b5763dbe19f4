/*
 * Builds length-prefixed frames and takes them apart again from a message pipe. The readers all
 * end in read_exactly, which appends to a caller's buffer; its `begun` flag decides whether a wait
 * has a time limit. read_frame_head passes it as false and the body readers as true, so only the
 * wait for a frame's first byte is unbounded. No state is kept between calls: the caller holds the
 * head and any partial body, and must read that body before the next head, as nothing else marks
 * where a frame starts.
 */
#include "kavelune/rpc/frame.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace kavelune::rpc {
namespace {

// Bounds both how far a buffer grows ahead of the bytes that arrive and how large a body
// write_frame copies.
constexpr size_t kReadChunk = 64 * 1024;

std::array<char, 4> length_prefix(size_t size) {
  const auto n = static_cast<uint32_t>(size);
  // Highest byte first: a size of 258 gives 0, 0, 1, 2.
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// Reads into `out` until `want` bytes are there; once `begun`, each read waits at most the
// limit for its bytes. With `silence`, the waits for bytes (the client's silence: a wait ends
// at once while bytes are there) also draw on it, and the reading stops, false, once it is
// spent.
std::expected<bool, FrameError> read_exactly(platform::MessagePipe& pipe, std::string& out, size_t want, bool& begun,
                                             const FrameLimits& limits, std::chrono::milliseconds* silence = nullptr) {
  using Clock = std::chrono::steady_clock;
  while (out.size() < want) {
    if (begun) {
      // Checked before the wait, so a budget of 0 stops here even if bytes are ready.
      if (silence && silence->count() <= 0) return false;
      const std::chrono::milliseconds wait = silence ? std::min(limits.finish_within, *silence) : limits.finish_within;
      const Clock::time_point start = Clock::now();
      auto ready = pipe.wait_readable(wait);
      // The cast drops fractions of a millisecond, so a wait that ends at once costs nothing.
      if (silence) *silence -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
      if (!ready) return std::unexpected(FrameError{.message = ready.error().message});
      // The wait was cut short by the budget, not by the limit: with 300 ms of silence left and a
      // limit of 10 s, a timeout gives false. With 10 s or more left it is the Late fault below.
      if (!*ready && wait < limits.finish_within) return false;
      if (!*ready) {
        return std::unexpected(FrameError{
            .fault = FrameFault::Late,
            .message = fmt::format("nothing more of a begun frame arrived within {} ms", limits.finish_within.count())});
      }
    }
    const size_t have = out.size();
    // Never asks past `want`, so the next frame's bytes stay in the pipe. Full reads of 150000
    // bytes go as 65536, 65536 and 18928.
    const size_t chunk = std::min(kReadChunk, want - have);
    out.resize(have + chunk);
    auto got = pipe.read(std::span(reinterpret_cast<uint8_t*>(out.data()) + have, chunk));
    if (!got) {
      // Drops the unfilled tail, so `out` holds only bytes that arrived.
      out.resize(have);
      return std::unexpected(FrameError{.message = got.error().message});
    }
    // A short read is normal; the next turn goes on from the new size.
    out.resize(have + got->bytes);
    begun = begun || got->bytes > 0;
  }
  return true;
}

}  // namespace

std::string encode_frame(std::string_view body) {
  const auto length = length_prefix(body.size());
  std::string out;
  out.reserve(body.size() + length.size());
  out.append(length.data(), length.size());
  out.append(body);
  return out;
}

Result<void> write_frame(platform::MessagePipe& pipe, std::string_view body) {
  const auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  // A small answer goes out in one write; a copy of a large one would double its memory.
  if (body.size() <= kReadChunk) return pipe.write(bytes(encode_frame(body)));
  const auto length = length_prefix(body.size());
  // The frame is two writes here, so no other writer of this pipe may come between them.
  if (auto sent = pipe.write(bytes(std::string_view(length.data(), length.size()))); !sent) return sent;
  return pipe.write(bytes(body));
}

std::expected<FrameHead, FrameError> read_frame_head(platform::MessagePipe& pipe, const FrameLimits& limits) {
  bool begun = false;
  FrameHead head;
  std::string bytes;
  if (auto r = read_exactly(pipe, bytes, 4, begun, limits); !r) return std::unexpected(std::move(r.error()));
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // The unsigned view and the widening keep bytes of 0x80 and above from turning negative in the
  // shifts.
  head.length = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  if (head.length == 0) return std::unexpected(FrameError{.fault = FrameFault::Empty, .message = "a frame of length 0"});
  if (head.length > limits.max_body) {
    return std::unexpected(
        FrameError{.fault = FrameFault::Oversized,
                   .length = head.length,
                   .message = fmt::format("a frame of {} bytes, over the limit of {}", head.length, limits.max_body)});
  }
  return head;
}

std::expected<std::string, FrameError> read_frame_body(platform::MessagePipe& pipe, const FrameHead& head,
                                                       const FrameLimits& limits) {
  // The head is already in, so even the first wait for the body is limited.
  bool begun = true;
  std::string body;
  if (auto r = read_exactly(pipe, body, head.length, begun, limits); !r) return std::unexpected(std::move(r.error()));
  return body;
}

std::expected<bool, FrameError> read_frame_body_within(platform::MessagePipe& pipe, const FrameHead& head,
                                                       std::string& body, std::chrono::milliseconds silence,
                                                       const FrameLimits& limits) {
  bool begun = true;
  // A body holding 1000 of 4000 bytes resumes at 1000. `silence` is this call's own copy, so the
  // caller's value is not drawn down.
  return read_exactly(pipe, body, head.length, begun, limits, &silence);
}

std::expected<std::string, FrameError> read_frame_checked(platform::MessagePipe& pipe, const FrameLimits& limits) {
  auto head = read_frame_head(pipe, limits);
  if (!head) return std::unexpected(std::move(head.error()));
  return read_frame_body(pipe, *head, limits);
}

Result<std::string> read_frame(platform::MessagePipe& pipe, const FrameLimits& limits) {
  auto body = read_frame_checked(pipe, limits);
  // Only the message survives here; callers that need the fault or length use read_frame_checked.
  if (!body) return fail("{}", body.error().message);
  return std::move(*body);
}

}  // namespace kavelune::rpc
