#include "apps/service/readiness.h"

#include <gtest/gtest.h>

#include "apps/service/service_testing.h"
#include "kavelune/base/log_capture.h"

namespace kavelune::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Machine;
using testing::read_text;
using testing::write_text;
using Kind = config::DataDirStatus::Kind;

constexpr ReadinessWait kQuick{.interval = 5ms, .give_up = 100ms};

TEST(UserConfigReadiness, ANewUserIsReadyAtOnceAndMarkedOnlyOnceAFileExists) {
  Machine m;
  config::DataDirs dirs(m.sources());
  kavelune::testing::LogCapture log;
  const config::DataDirStatus status = wait_user_config_ready(dirs, kQuick);
  EXPECT_EQ(status.kind, Kind::Ready);
  EXPECT_FALSE(status.dir_exists);
  EXPECT_FALSE(status.file_exists);
  EXPECT_TRUE(log.has("User config ready after 0 attempt(s), "));

  mark_user_config_seen(dirs);  // no config.toml yet: no marker
  EXPECT_FALSE(fs::exists(m.local_dir() / "user_config.seen"));
  write_text(m.user_dir() / "config.toml", "");
  mark_user_config_seen(dirs);
  EXPECT_EQ(read_text(m.local_dir() / "user_config.seen"), "1");
  EXPECT_TRUE(log.has("Marked user-config-seen: "));
}

TEST(UserConfigReadiness, AConfigSeenBeforeAndMissingNowIsWaitedForThenGivenUp) {
  Machine m;
  write_text(m.local_dir() / "user_config.seen", "1");
  config::DataDirs dirs(m.sources());
  kavelune::testing::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  const config::DataDirStatus status = wait_user_config_ready(dirs, kQuick);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(status.kind, Kind::ConfigPending);
  EXPECT_TRUE(log.has("User config dir not ready, waiting: ConfigPending { dir: "));
  EXPECT_TRUE(log.has("User config dir still not ready (attempt 1): ConfigPending"));
  EXPECT_TRUE(log.has("falling back to system preset — user settings will be ignored"));
}

TEST(UserConfigReadiness, AFileThatAppearsWhileWaitingEndsTheWait) {
  Machine m;
  write_text(m.local_dir() / "user_config.seen", "1");
  config::DataDirs dirs(m.sources());
  std::thread late([&] {
    std::this_thread::sleep_for(30ms);
    write_text(m.user_dir() / "config.toml", "");
  });
  const config::DataDirStatus status = wait_user_config_ready(dirs, {.interval = 5ms, .give_up = 5s});
  late.join();
  EXPECT_EQ(status.kind, Kind::Ready);
  EXPECT_TRUE(status.file_exists);
}

TEST(UserConfigReadiness, PortableModeIsReadyWhateverTheRoamingFolder) {
  Machine m;
  write_text(m.app() / "portable_mode", "");
  fs::remove_all(m.roaming());
  config::DataDirs dirs(m.sources());
  EXPECT_EQ(wait_user_config_ready(dirs, kQuick).kind, Kind::Portable);
}

TEST(PruneUserConfig, RemovesObsoleteKeysAndBaselineEqualRegisteredKeys) {
  struct Case {
    std::string_view user;
    size_t removed;
    std::string_view left;  // empty: compared with the input (file untouched)
  };
  // The system layer only changes a default, so that "equal to the baseline" is not "equal to
  // the built-in defaults".
  constexpr std::string_view kSystem = "[ui.theme]\nname = \"ocean\"\n";
  for (const Case& c : std::initializer_list<Case>{
           {"[ui.theme]\nname = \"ocean\"\n", 1, "\n"},
           {"[ui.theme]\nname = \"forest\"\n", 0, ""},
           {"[schema.quick_input]\nenabled = true\nenable_english = false\n", 2, "\n"},
           // Not registered: kept although equal; registered but not in the baseline: kept.
           {"[ui.theme]\nname = \"ocean\"\nmystery = 1\n", 1, "[ui.theme]\nmystery = 1\n"},
           {"not toml = = =", 0, ""},
       }) {
    Machine m;
    write_text(m.app() / "data" / "config.toml", kSystem);
    write_text(m.user_dir() / "config.toml", c.user);
    config::DataDirs dirs(m.sources());
    kavelune::testing::LogCapture log;
    EXPECT_EQ(prune_user_config(dirs), c.removed) << c.user;
    const std::string left = read_text(m.user_dir() / "config.toml");
    EXPECT_EQ(left, c.left.empty() ? c.user : c.left) << c.user;
    EXPECT_EQ(log.has("Pruned "), c.removed > 0) << c.user;
    EXPECT_FALSE(fs::exists(m.user_dir() / "config.toml.tmp"));
  }
}

}  // namespace
}  // namespace kavelune::service
