/*
 * Tests instance claims, the user context check, the removal of a process's own names and detached
 * starts, using real system objects. Claims are tried against each other within one process. The
 * start test runs this same program again with a filter for a single test, and the two copies
 * communicate only through an environment variable and a file.
 */
#include "kavelune/platform/service_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "kavelune/platform/message_pipe.h"
#include "kavelune/platform/named_event.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/shared_memory.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kavelune::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// The process id keeps test programs running side by side apart, and the clock reading does so for
// calls within one program.
std::string unique_name(std::string_view what) {
  return fmt::format("Local\\KaveluneTest_{}_{}_{}", what, current_process_id(),
                     std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(SingleInstance, ASecondClaimIsBlockedUntilTheFirstLetsGo) {
  const std::string name = unique_name("guard");
  {
    InstanceGuard first = claim_single_instance(name);
    ASSERT_EQ(first.outcome, InstanceGuard::Outcome::Owned) << first.error;
    const InstanceGuard second = claim_single_instance(name);
    EXPECT_EQ(second.outcome, InstanceGuard::Outcome::Blocked);
    // Blocked because the name is held, not because its creation was refused.
    EXPECT_FALSE(second.denied);
    // Another name is another instance (the development variant beside the release one).
    EXPECT_EQ(claim_single_instance(name + "_dev").outcome, InstanceGuard::Outcome::Owned);
    // The claim must travel with the move: `first` is still in scope, yet the name has to stay
    // blocked.
    InstanceGuard moved = std::move(first);
    EXPECT_EQ(claim_single_instance(name).outcome, InstanceGuard::Outcome::Blocked);
  }
  EXPECT_EQ(claim_single_instance(name).outcome, InstanceGuard::Outcome::Owned);
}

#ifndef _WIN32
TEST(ProcessContext, RootIsRefusedUnlessAllowed) {
  ScopedEnv env({"KAVELUNE_ALLOW_ROOT"});
  ASSERT_TRUE(unset_env("KAVELUNE_ALLOW_ROOT"));
  // The expected answer depends on who runs the tests: root is refused until the variable is
  // exactly "1", so "yes" changes nothing, while another user is accepted throughout.
  const std::optional<std::string> refused = ::geteuid() == 0 ? std::optional<std::string>("system-account") : std::nullopt;
  EXPECT_EQ(wrong_process_context(), refused);
  ASSERT_TRUE(set_env("KAVELUNE_ALLOW_ROOT", "yes"));
  EXPECT_EQ(wrong_process_context(), refused);
  ASSERT_TRUE(set_env("KAVELUNE_ALLOW_ROOT", "1"));
  EXPECT_EQ(wrong_process_context(), std::nullopt);
}

// Natively a socket file, a lock file, a section and a semaphore outlive their process unless it
// removes them: each goes with what made it.
TEST(OwnNames, GoWithWhatMadeThem) {
  TempDir dir;
  ScopedEnv env({"XDG_RUNTIME_DIR"});
  // Set before anything is created, so the runtime folder holds only this test's entries and they
  // can be counted.
  ASSERT_TRUE(set_env("XDG_RUNTIME_DIR", dir.path().string()));
  const std::filesystem::path runtime = dir.path() / "kavelune";
  const std::string name = unique_name("own");
  {
    InstanceGuard claim = claim_single_instance(name);
    ASSERT_EQ(claim.outcome, InstanceGuard::Outcome::Owned);
    auto listener = PipeListener::listen("\\\\.\\pipe\\kv_own", nullptr);
    ASSERT_TRUE(listener) << listener.error().message;
    auto section = open_shared_section(name, 4096, nullptr);
    ASSERT_TRUE(section) << section.error().message;
    auto event = create_named_event(name, nullptr);
    ASSERT_TRUE(event) << event.error().message;
    // The section and the event live outside this folder, hence two entries for four objects.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(runtime), {}), 2) << "the claim and the socket";
  }
  EXPECT_TRUE(std::filesystem::is_empty(runtime));
  // One byte is asked for, so a section left over could not fail merely for being too small.
  EXPECT_FALSE(open_existing_section_read_only(name, 1));
  EXPECT_FALSE(open_named_event(name));
}
#else
TEST(ProcessContext, AnOrdinaryUserIsAccepted) { EXPECT_EQ(wrong_process_context(), std::nullopt); }
#endif

// Run by the test below in a detached copy of this program: leaves a file behind as a sign.
TEST(SpawnChild, LeavesASign) {
  const auto sign = get_env("KV_SPAWN_SIGN");
  if (!sign || !*sign) GTEST_SKIP() << "only as a started copy";
  testing::write_text(std::filesystem::path(**sign), "started");
}

TEST(SpawnDetached, StartsAProgramThatRunsOnItsOwn) {
  TempDir dir;
  const auto sign = dir / "sign";
  ScopedEnv env({"KV_SPAWN_SIGN"});
  // The child inherits its environment, so the variable must be set before the start.
  ASSERT_TRUE(set_env("KV_SPAWN_SIGN", sign.string()));
  const auto self = executable_path();
  ASSERT_TRUE(self);
  // The filter also keeps the copy from running this test and starting further copies.
  ASSERT_TRUE(spawn_detached(*self, {"--gtest_filter=SpawnChild.LeavesASign"}));
  // Nothing is returned to wait on, so the file is polled for at most 300 x 50 ms, about 15
  // seconds.
  for (int i = 0; i < 300 && !std::filesystem::exists(sign); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Wait for the child to let go of the file before the folder is removed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(testing::read_text(sign), "started");
  // A program that cannot be started must be reported by the call itself.
  EXPECT_FALSE(spawn_detached(dir / "no-such-program", {}));
}

}  // namespace
}  // namespace kavelune::platform
