// The frame reader of the control and events pipes on what a client sends, over a real pipe:
// each input is the whole byte stream of one connection, read frame by frame until the reader
// refuses or the stream ends.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target rpc_frame_fuzz
//   build/fuzz/kavelune/rpc/rpc_frame_fuzz -max_total_time=600 /tmp/rpc-frame-corpus kavelune/rpc/fuzz/frame_seeds
//
// Properties: every body read is exactly what its length announced, so the frames read put
// together again are the start of the stream; the refusal names the right fault (a length of 0,
// one over the limit with that length, or a stream that ends inside a frame); a body the events
// client takes for an event frames again as the event writer writes it, and reads back equal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/strict_json.h"
#include "kavelune/platform/message_pipe.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/service_process.h"
#include "kavelune/rpc/events.h"
#include "kavelune/rpc/frame.h"

namespace {

using kavelune::rpc::FrameFault;

constexpr uint32_t kFuzzMaxBody = 4096;
constexpr size_t kMaxInput = 32 * 1024;  // under what a socket buffers, so one write never blocks

using kavelune::fuzzing::check;

// Kept to the end of the process; its socket file goes when the run ends (libFuzzer calls exit).
kavelune::platform::PipeListener& listener(const std::string& name) {
  static auto* l = [&] {
    auto* made = new kavelune::platform::PipeListener(
        std::move(*kavelune::platform::PipeListener::listen(name, nullptr, kavelune::platform::PipeMode::byte_stream)));
    std::atexit(kavelune::platform::remove_own_named_objects);
    return made;
  }();
  return *l;
}

uint32_t be32(std::string_view at) {
  return (uint32_t{static_cast<uint8_t>(at[0])} << 24) | (uint32_t{static_cast<uint8_t>(at[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(at[2])} << 8) | static_cast<uint8_t>(at[3]);
}

// What the events client does with a body: an object with a text `event` and a `data` member.
void check_event(const std::string& body) {
  auto value = kavelune::parse_strict_json(body);
  if (!value || !value->is_object()) return;
  const auto event = value->find("event");
  const auto data = value->find("data");
  if (event == value->end() || !event->is_string() || data == value->end()) return;
  auto frame = kavelune::rpc::encode_event_frame(event->get<std::string>(), *data);
  check(frame.has_value());  // the reader took only UTF-8, so the writer can write it back
  check(be32(*frame) == frame->size() - 4);
  auto again = kavelune::parse_strict_json(std::string_view(*frame).substr(4));
  // Compared as written: a number past a double's range is written as null both times.
  check(again && (*again)["event"] == *event && (*again)["data"].dump() == data->dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static const std::string name =
      fmt::format("\\\\.\\pipe\\kavelune_rpc_frame_fuzz_{}", kavelune::platform::current_process_id());
  auto& server_side = listener(name);
  auto client = kavelune::platform::connect_pipe(name, std::chrono::seconds(5), kavelune::platform::PipeMode::byte_stream);
  check(client.has_value());
  auto server = server_side.accept();
  check(server.has_value());
  if (size > 0) check(client->write(std::span(data, size)).has_value());
  client->disconnect();  // the end of the stream follows its bytes

  const std::string_view stream(reinterpret_cast<const char*>(data), size);
  const kavelune::rpc::FrameLimits limits{.max_body = kFuzzMaxBody, .finish_within = std::chrono::seconds(30)};
  size_t at = 0;
  for (;;) {
    auto body = kavelune::rpc::read_frame_checked(*server, limits);
    if (!body) {
      const std::string_view rest = stream.substr(at);
      if (rest.size() < 4) {
        check(body.error().fault == FrameFault::Io);
      } else if (const uint32_t length = be32(rest); length == 0) {
        check(body.error().fault == FrameFault::Empty);
      } else if (length > kFuzzMaxBody) {
        check(body.error().fault == FrameFault::Oversized && body.error().length == length);
      } else {
        check(body.error().fault == FrameFault::Io && rest.size() - 4 < length);
      }
      break;
    }
    check(stream.size() - at >= 4 + body->size());
    check(be32(stream.substr(at)) == body->size() && stream.substr(at + 4, body->size()) == *body);
    check(kavelune::rpc::encode_frame(*body) == stream.substr(at, 4 + body->size()));
    at += 4 + body->size();
    check_event(*body);
  }
  return 0;
}
