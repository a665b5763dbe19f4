// The command line's one request against a fake server on the same codec: the answers the
// service never gives (an oversized length, no id, a close without answer).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/frame.h"

namespace kavelune::rpc {
namespace {

using nlohmann::json;

std::string ctrl_test_pipe() {
  static std::atomic<int> counter{0};
  return fmt::format("\\\\.\\pipe\\kavelune_ctrl_request_test_{}_{}", platform::current_process_id(), counter++);
}

std::string big_endian(uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// Serves one connection: reads the request, writes `reply` (raw bytes) or, without one, closes.
struct OneShotServer {
  std::string name = ctrl_test_pipe();
  std::string request;
  std::thread thread;

  // `hang_up`: close right after the reply (a frame cut short).
  explicit OneShotServer(std::string reply, bool hang_up = false) {
    auto listener = platform::PipeListener::listen(name, nullptr, platform::PipeMode::byte_stream);
    EXPECT_TRUE(listener) << listener.error().message;
    thread = std::thread([this, hang_up, reply = std::move(reply), l = std::move(*listener)]() mutable {
      auto pipe = l.accept();
      if (!pipe) return;
      if (auto body = read_frame(*pipe)) request = *body;
      if (reply.empty()) return pipe->disconnect();
      (void)pipe->write(std::span(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
      if (hang_up) return pipe->disconnect();
      // Until the client has read and gone: a Windows server that disconnects discards what the
      // client has not read yet.
      std::array<uint8_t, 1> byte{};
      while (pipe->read(byte)) {
      }
    });
  }
  ~OneShotServer() {
    if (thread.joinable()) thread.join();
  }
};

TEST(SendCtrlRequest, ReadsAnswersLenientlyAndTellsFailuresApart) {
  struct Case {
    std::string_view what;
    std::string reply;
    std::expected<json, CtrlError> want;
  };
  const auto failed = [](CtrlFailure kind, std::string message) { return std::unexpected(CtrlError{kind, std::move(message)}); };
  const std::string pad(16u * 1024 * 1024 - 12, ' ');
  for (const Case& c : std::initializer_list<Case>{
           {"other id, unknown member", encode_frame(R"({"id":7,"result":{"a":1},"x":2})"), json{{"a", 1}}},
           {"id alone", encode_frame(R"({"id":1})"), json()},
           {"null result", encode_frame(R"({"id":1,"result":null,"error":null})"), json()},
           {"error answer", encode_frame(R"({"id":1,"error":"boom"})"), failed(CtrlFailure::Failed, "boom")},
           {"no id", encode_frame(R"({"result":1})"), failed(CtrlFailure::Failed, "missing field `id`")},
           {"oversized", big_endian(16u * 1024 * 1024 + 1), failed(CtrlFailure::Failed, "响应过大: 16777217 字节")},
           {"exactly 16 MiB", encode_frame(R"({"id":1,"result":2})" + pad.substr(0, pad.size() - 7)), json(2)},
           {"closed unanswered", "", failed(CtrlFailure::Unanswered, "")},
           {"half an answer", big_endian(40) + "{\"id\"", failed(CtrlFailure::Unanswered, "")},
       }) {
    OneShotServer server(c.reply, c.what == std::string_view("half an answer"));
    auto got = send_ctrl_request(server.name, "phrase.export", json::object());
    if (c.want) {
      ASSERT_TRUE(got) << c.what << ": " << got.error().message;
      EXPECT_EQ(*got, *c.want) << c.what;
    } else {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().kind, c.want.error().kind) << c.what << ": " << got.error().message;
      if (!c.want.error().message.empty()) {
        EXPECT_EQ(got.error().message, c.want.error().message) << c.what;
      }
    }
    server.thread.join();
    EXPECT_EQ(server.request, R"({"version":1,"id":1,"method":"phrase.export","params":{}})") << c.what;
  }
  auto absent = send_ctrl_request(ctrl_test_pipe(), "system.status", json::object(), std::chrono::milliseconds(50));
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind, CtrlFailure::Unreachable);
}

}  // namespace
}  // namespace kavelune::rpc
