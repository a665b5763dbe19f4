#include "kavelune/bridge/deferred_handler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/recording_handler.h"

namespace kavelune::bridge {
namespace {

using testing::hex;
using testing::Payload;
using testing::RecordingHandler;
using testing::to_hex;

std::string reply_of(Handler& h, uint16_t command, ByteView payload) {
  const auto reply = dispatch_command(h, command, false, payload, 1, 0, nullptr);
  return reply ? to_hex(*reply) : "none";
}

const Bytes kKey = Payload().u32(0x41).zeros(14);
const Bytes kFocus = Payload().zeros(36);

TEST(DeferredHandler, AnswersNeutrallyBeforeInstallAndForwardsAfter) {
  struct Case {
    uint16_t command;
    Bytes payload;
    std::string_view before;
  };
  const std::initializer_list<Case> cases = {
      {command::kKeyEvent, kKey, "01 10 02 00 00 00 00 00"},                    // the key passes through
      {command::kToggleMode, {}, "01 10 01 00 00 00 00 00"},                    // no status, no text: ack
      {command::kSetMode, hex("01 00 00 00"), "01 10 01 00 00 00 00 00"},
      {command::kFocusGained, kFocus, "01 10 0d 02 04 00 00 00 01 00 00 00"},  // Chinese on, full width off
      {command::kMenuCommand, {}, "01 10 01 00 00 00 00 00"},
      {command::kCommitRequest, hex("00 00 00 00 00 00 00 00"), "01 10 01 00 00 00 00 00"},
  };
  DeferredHandler deferred;
  for (const auto& c : cases) EXPECT_EQ(reply_of(deferred, c.command, c.payload), c.before) << c.command;
  EXPECT_EQ(deferred.focus_initial_state(5), (FocusState{true, false}));
  EXPECT_FALSE(deferred.preedit_in_candidate_window());
  EXPECT_EQ(deferred.describe(), "");

  auto real = std::make_shared<RecordingHandler>();
  real->key_action = Consumed{};
  real->mode_change.committed_text = "x";
  real->status = StatusUpdateData{};
  real->commit_reply = CommitReply{};
  deferred.install(real);
  for (const auto& c : cases) EXPECT_NE(reply_of(deferred, c.command, c.payload), c.before) << c.command;
  EXPECT_EQ(real->calls.size(), 7u);  // focus gained calls two operations

  deferred.handle_key_event({});
  deferred.describe();
  deferred.set_input_scope(1, true, 2, 3);
  EXPECT_EQ(real->calls.back(), "set_input_scope pid=1 disabled=true reserved=2 scope=0x3");
}

TEST(DeferredHandler, ExtensionsAndEarlyConnectionsOnlyLogBeforeInstall) {
  testing::LogCapture log;
  DeferredHandler deferred;
  deferred.on_client_connected(42);
  deferred.handle_extension("probe", hex("01"));
  EXPECT_EQ(log.texts("DEBUG"),
            (std::vector<std::string>{
                "DeferredHandler: 未就绪期间收到连接 pid=42，per-app 规则预热被跳过（真实 FOCUS_GAINED 兜底）",
                "未处理的扩展消息 kind=probe"}));

  auto real = std::make_shared<RecordingHandler>();
  deferred.install(real);
  EXPECT_EQ(log.texts("INFO"), std::vector<std::string>{"DeferredHandler: switching to real handler"});
  // The connection made before is not replayed; the next one reaches the core.
  EXPECT_TRUE(real->calls.empty());
  log.clear();
  deferred.on_client_connected(43);
  deferred.handle_extension("probe", hex("01 02"));
  EXPECT_EQ(real->calls, (std::vector<std::string>{"on_client_connected pid=43", "handle_extension 'probe' 01 02"}));
  EXPECT_TRUE(log.texts("DEBUG").empty());
}

TEST(DeferredHandler, InstallWaitsForTheForwardedCallInProgress) {
  // A core whose key handling blocks until the test lets it go.
  struct Blocking : RecordingHandler {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    KeyAction on_key_event(const KeyEvent&) override {
      std::unique_lock lock(m);
      entered = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
      return Consumed{};
    }
  };
  DeferredHandler deferred;
  auto first = std::make_shared<Blocking>();
  deferred.install(first);

  std::thread call([&] { EXPECT_EQ(deferred.on_key_event({}), KeyAction{Consumed{}}); });
  {
    std::unique_lock lock(first->m);
    first->cv.wait(lock, [&] { return first->entered; });
  }
  std::atomic<bool> starting{false}, installed{false};
  auto second = std::make_shared<RecordingHandler>();
  std::thread installer([&] {
    starting = true;
    deferred.install(second);
    installed = true;
  });
  while (!starting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // give a wrong install the chance to run through
  EXPECT_FALSE(installed);
  {
    std::lock_guard lock(first->m);
    first->release = true;
  }
  first->cv.notify_all();
  call.join();
  installer.join();
  EXPECT_TRUE(installed);
  deferred.on_key_event({});
  EXPECT_EQ(second->calls.size(), 1u);
}

}  // namespace
}  // namespace kavelune::bridge
