/*
 * Checks the order of handed-over tasks twice: on a bare gate, and through a running server with a
 * real client. The first test opens and closes Answering scopes by hand and compares the list of
 * tasks that ran. The second hands a task over from inside the key handler and lets it report
 * whether the client already had its reply.
 */
#include "kavelune/bridge/reply_gate.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/server.h"
#include "kavelune/bridge/transport_testing.h"

namespace kavelune::bridge {
namespace {

TEST(ReplyGate, HandOffsWaitForTheLastReplyInOrderFromAnyThread) {
  ReplyGate gate;
  std::vector<std::string> ran;
  gate.hand_off([&] { ran.push_back("idle"); });
  EXPECT_EQ(ran, std::vector<std::string>{"idle"}) << "with no key answered a hand-off goes at once";

  std::optional<ReplyGate::Answering> first(&gate);
  gate.hand_off([&] { ran.push_back("first key"); });
  // Joining at once puts the timer's task in the queue before the second key's, which makes the
  // expected order certain.
  std::thread([&] { gate.hand_off([&] { ran.push_back("a timer"); }); }).join();
  {
    ReplyGate::Answering second(&gate);  // another connection's key, answered meanwhile
    gate.hand_off([&] { ran.push_back("second key"); });
    second.done();
    second.done();  // once only: the first key is still being answered
  }
  EXPECT_EQ(ran.size(), 1u) << "nothing goes while a key is still being answered";
  // Destroying the scope calls done(): the count goes from 1 to 0 and the three waiting tasks run
  // before reset() returns.
  first.reset();
  EXPECT_EQ(ran, (std::vector<std::string>{"idle", "first key", "a timer", "second key"}));

  // With no key open the task runs inside this call, so an exception that got past the guard would
  // fail the test here.
  gate.hand_off([] { throw std::runtime_error("boom"); });
  ReplyGate::Answering none(nullptr);  // a server without a gate
  ReplyGate::Answering third(&gate);
  gate.hand_off([] { throw std::runtime_error("boom"); });
  gate.hand_off([&] { ran.push_back("after a throw"); });
  third.done();
  EXPECT_EQ(ran.back(), "after a throw") << "a task that throws leaves the rest running";
}

// The key's hand-off waits until the client could read its answer: were it run before the write,
// the client would get nothing until the task gave up waiting for it.
class HandingHandler : public testing::EchoHandler {
 public:
  explicit HandingHandler(std::shared_ptr<ReplyGate> gate) : gate_(std::move(gate)) {}
  KeyAction on_key_event(const KeyEvent& e) override {
    gate_->hand_off([this] {
      saw_reply = testing::eventually([this] { return client_has_reply.load(); }, std::chrono::seconds(2));
      // Set last, so a test that sees ran as true reads the final saw_reply.
      ran = true;
    });
    return EchoHandler::on_key_event(e);
  }
  std::atomic<bool> client_has_reply{false}, saw_reply{false}, ran{false};

 private:
  std::shared_ptr<ReplyGate> gate_;
};

TEST(ReplyGate, TheServerRunsAKeysHandOffsAfterItsReply) {
  auto gate = std::make_shared<ReplyGate>();
  auto handler = std::make_shared<HandingHandler>(gate);
  const std::string name = testing::unique_pipe();
  auto server = start_bridge_server({.pipe_name = name, .handler = handler, .reply_gate = gate});
  ASSERT_TRUE(server) << server.error().message;
  auto client = BridgeClient::connect(name);
  ASSERT_TRUE(client) << client.error().message;
  const auto reply = client->request(command::kKeyEvent, key_event_payload({.vk = 0x41}));
  ASSERT_TRUE(reply) << reply.error().message;
  // Set only once request() has returned. The task polls for it for up to two seconds on the
  // connection's thread, so a task run before the write would time out and leave saw_reply false.
  handler->client_has_reply = true;
  ASSERT_TRUE(testing::eventually([&] { return handler->ran.load(); }));
  EXPECT_TRUE(handler->saw_reply);
}

}  // namespace
}  // namespace kavelune::bridge
