/*
 * Drives the restart loop with a fake spawner, so no process is started, and then checks the
 * process-wide sender slot.
 */
#include "apps/service/lifecycle.h"

#include <gtest/gtest.h>

#include <vector>

#include "kavelune/base/log_capture.h"

namespace kavelune::service {
namespace {

TEST(RestartRequests, TwoQuickRequestsStartOneSuccessor) {
  auto [sender, receiver] = make_channel<RestartRequest>();
  // Both requests are queued before serving starts; the loop returns after the first successful
  // start and leaves the second unread.
  sender.send({});
  sender.send({});
  std::vector<bool> starts;
  serve_restart_requests(receiver, [&](bool restarted) -> Result<void> {
    starts.push_back(restarted);
    return {};
  });
  EXPECT_EQ(starts, std::vector<bool>{true});
}

TEST(RestartRequests, AFailedStartKeepsServingAndSaysWhy) {
  kavelune::testing::LogCapture log;
  auto [sender, receiver] = make_channel<RestartRequest>();
  sender.send({});
  sender.send({});
  int calls = 0;
  serve_restart_requests(receiver, [&](bool) -> Result<void> {
    // A failed start uses up its request, so the second call happens only because a second request
    // is waiting.
    if (++calls == 1) return fail("no process for you");
    return {};
  });
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(log.has("Failed to relaunch: no process for you"));
  EXPECT_TRUE(log.has("Relaunched service"));
}

TEST(RestartChannel, RequestsWaitForTheMainThreadAndTheFirstSenderStays) {
  // Holds only while nothing in this process has created the channel yet, because the slot is
  // never cleared.
  EXPECT_FALSE(request_restart());
  Receiver<RestartRequest> receiver = create_restart_channel();
  EXPECT_TRUE(request_restart());
  Receiver<RestartRequest> second = create_restart_channel();  // its sender is dropped
  EXPECT_TRUE(request_restart());
  EXPECT_TRUE(receiver.try_recv());
  EXPECT_TRUE(receiver.try_recv());
  EXPECT_FALSE(second.try_recv());
  EXPECT_TRUE(second.disconnected());
}

}  // namespace
}  // namespace kavelune::service
