// kavelune/bridge/framing_testing.h: malformed frames as a hostile same-user program sends them,
// and a client typing beside them, for the tests of an in-process bridge server and of the
// started service alike. Both answer keys as the echo handler does (transport_testing.h).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/transport_testing.h"

namespace kavelune::bridge::testing {

inline Bytes echo_key(uint32_t vk, uint32_t serial = 0) { return key_event_payload({.vk = vk, .key_word2 = serial}); }

inline std::string described(const Result<Bytes>& reply) { return reply ? describe_message(*reply) : reply.error().message; }

// The connection has been closed by the server when the next read fails.
inline bool closed_by_server(BridgeClient& client) {
  Bytes buffer(64);
  return !client.pipe().read(buffer);
}

// A client typing on its own connection the whole time, as an application beside a hostile
// one would: every reply must be its own key's.
struct Witness {
  explicit Witness(const std::string& name) : client(BridgeClient::connect(name)) {
    EXPECT_TRUE(client) << client.error().message;
    thread = std::thread([this] {
      for (uint32_t i = 0; client && !stop; ++i) {
        const auto reply = client->request(command::kKeyEvent, echo_key(0x57, i));
        if (!reply || describe_message(*reply).find(fmt::format("'87:{}'", i)) == std::string::npos) {
          wrong.fetch_add(1);
          return;
        }
        typed.fetch_add(1);
      }
    });
  }
  ~Witness() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  // The keys typed, after making sure it kept typing to the end.
  uint64_t finish() {
    const uint64_t seen = typed.load();
    eventually([&] { return typed.load() > seen + 3 || wrong.load() > 0; });
    stop = true;
    if (thread.joinable()) thread.join();
    return typed.load();
  }
  Result<BridgeClient> client;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> typed{0}, wrong{0};
  std::thread thread;
};

// Sends each malformed frame on a fresh connection to the server on `name` and checks what it
// answers, whether it ends the connection and what it logs: `logged(text)` counts the log lines
// holding `text` so far, and each case's count must grow. Then a new client still types.
inline void check_framing_cases(const std::string& name, const std::function<size_t(std::string_view)>& logged) {
  struct Case {
    std::string_view name;
    Bytes message;
    std::vector<std::string_view> replies;  // described, in order
    bool closes;
    std::string_view log_text;
  };
  const Bytes key_a = echo_key(0x41);
  const Bytes four = Payload().u32(0x20);
  // A 20-byte message whose header announces 4 bytes: the last 8 bytes are the next header.
  const Bytes surplus = Payload().message(command::kSetMode, four).message(command::kCancelComposition, {});
  // Bytes no client writes: a fixed draw, so a failure can be replayed.
  Bytes random(300);
  uint32_t seed = 0x2545F491;
  for (uint8_t& b : random) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  random[0] = 0x7E;  // not a version this server speaks
  const std::vector<Case> cases = {
      {"surplus bytes are the next header", surplus, {"0x0001 (0 bytes) ack"}, false,
       "ReadFile payload: ERROR_MORE_DATA but got 4 bytes (requested 4)"},
      {"unsupported version", Payload().u16(0x2001).u16(command::kKeyEvent).u32(18).raw(key_a), {}, true,
       "Invalid header: unsupported protocol version: 0x2001"},
      {"empty payload", encode_message(command::kToggleMode, {}), {"0x0001 (0 bytes) ack"}, false, ""},
      {"short header", Bytes{1, 0x10, 1}, {}, true, "Client disconnected from bridge pipe (incomplete header: 3 bytes)"},
      {"seven bytes", Bytes{1, 0x10, 1, 1, 0, 0, 0}, {}, true,
       "Client disconnected from bridge pipe (incomplete header: 7 bytes)"},
      {"truncated payload", Payload().u16(0x1001).u16(command::kKeyEvent).u32(18).u32(0x41), {}, true,
       "Incomplete payload: got 4 of 18 bytes"},
      {"over 16 MiB", Payload().u16(0x1001).u16(command::kKeyEvent).u32(kMaxPayload + 1), {}, true,
       "Invalid header: "},
      {"length 0xFFFFFFFF", Payload().u16(0x1001).u16(command::kKeyEvent).u32(0xFFFFFFFFu).raw(key_a), {}, true,
       "Invalid header: "},
      {"random bytes", random, {}, true, "Invalid header: "},
  };
  for (const Case& c : cases) {
    const size_t logged_before = c.log_text.empty() ? 0 : logged(c.log_text);
    auto client = BridgeClient::connect(name);
    ASSERT_TRUE(client) << c.name << ": " << client.error().message;
    ASSERT_TRUE(client->send_raw(c.message)) << c.name;
    for (std::string_view want : c.replies) EXPECT_EQ(described(client->read_reply()), want) << c.name;
    if (c.closes) {
      EXPECT_TRUE(closed_by_server(*client)) << c.name;
    } else {
      EXPECT_EQ(described(client->request(command::kKeyEvent, key_a)),
                "0x0101 (16 bytes) insert text '65:0' composition '' flags=0x0")
          << c.name;
    }
    if (!c.log_text.empty()) {
      EXPECT_TRUE(eventually([&] { return logged(c.log_text) > logged_before; })) << c.name << ": " << c.log_text;
    }
  }
  auto after = BridgeClient::connect(name);
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(described(after->request(command::kKeyEvent, echo_key(0x42))),
            "0x0101 (16 bytes) insert text '66:0' composition '' flags=0x0");
}

}  // namespace kavelune::bridge::testing
