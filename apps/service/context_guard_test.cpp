/*
 * Pins the instance name, the wording of a refused claim, and how a second claim ends: by waiting
 * for the holder or by leaving the process. The text cases fill an InstanceGuard by hand; the last
 * two claim real objects under a name made fresh for each test.
 */
#include "apps/service/context_guard.h"

#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>

#include "kavelune/platform/process.h"

namespace kavelune::service {
namespace {

using namespace std::chrono_literals;
using Outcome = platform::InstanceGuard::Outcome;

// The process id keeps test programs running side by side apart, the clock ticks the tests within
// one.
std::string unique_name() {
  return fmt::format("Local\\KaveluneServiceTest_{}_{}", platform::current_process_id(),
                     std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(Singleton, NameCarriesTheVariant) {
  EXPECT_EQ(singleton_name(""), "Local\\KaveluneInputIMEService");
  EXPECT_EQ(singleton_name("_dev"), "Local\\KaveluneInputIMEService_dev");
}

TEST(Singleton, RefusalTexts) {
  platform::InstanceGuard blocked;
  blocked.outcome = Outcome::Blocked;
  auto r = singleton_refusal(blocked);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stage, "singleton-BLOCKED 另一实例已在运行，本实例退出");
  EXPECT_EQ(r->message, "KaveluneInput: 另一个实例已在运行中\n");
  // Only `error` is set, so this case also relies on the outcome a default InstanceGuard starts
  // with.
  platform::InstanceGuard inaccessible;
  inaccessible.error = 5;
  r = singleton_refusal(inaccessible);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->stage.starts_with("singleton-INACCESSIBLE err=5 ")) << r->stage;
  EXPECT_EQ(r->message, "KaveluneInput: 无法访问单例对象 (err=5)，本进程上下文受限\n");
}

TEST(Singleton, ARelaunchedCopyWaitsForTheOldProcessToLetGo) {
  const std::string name = unique_name();
  auto old = std::make_unique<platform::InstanceGuard>(platform::claim_single_instance(name));
  ASSERT_EQ(old->outcome, Outcome::Owned);
  std::thread exiting([&] {
    std::this_thread::sleep_for(300ms);
    old.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  const platform::InstanceGuard mine = acquire_singleton(name, /*restarted=*/true, 10s);
  exiting.join();
  EXPECT_EQ(mine.outcome, Outcome::Owned);
  // `start` is taken after the thread was created, so the measured wait can fall a little short of
  // 300 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
}

TEST(Singleton, ASecondPlainStartEndsWithExitCodeOne) {
  const std::string name = unique_name();
  const platform::InstanceGuard first = platform::claim_single_instance(name);
  ASSERT_EQ(first.outcome, Outcome::Owned);
  // The exit happens in a child process. `first` has to stay alive here, or the name would be
  // free.
  EXPECT_EXIT(acquire_singleton(name, /*restarted=*/false), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kavelune::service
