// A replacing restore killed at random moments: a child restores two bundles of 100,000 words
// in turn and is killed with SIGKILL; after each kill the next start finds the previous data
// whole or the restored data whole (store and files alike), and no temporary left over.
//
// KV_BUNDLE_KILLS sets the number of kills (the default keeps the test short).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/bundle/backup.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/platform/process.h"
#include "kavelune/store/store.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kavelune::bundle {
namespace {

constexpr const char* kDirVar = "KV_BUNDLE_KILL_DIR";
constexpr size_t kKillWords = 100'000;

RestoreTargets targets_in(const std::filesystem::path& dir) {
  return {dir / "config.toml", dir / "compat.toml", dir / "schemas", dir / "schema_overrides", dir / "themes",
          dir / "state.toml"};
}

std::shared_ptr<store::Store> open_store(const std::filesystem::path& dir) {
  auto opened = store::Store::open(dir, store::StoreOptions{.lock_wait = std::chrono::seconds(10)});
  EXPECT_TRUE(opened) << opened.error().message;
  return opened ? *opened : nullptr;
}

// The child: restores b.zip and a.zip in turn until it is killed.
TEST(BundleKillChild, RestoresUntilKilled) {
  const char* dir_text = std::getenv(kDirVar);
  if (!dir_text) GTEST_SKIP() << "runs only as the child of BundleKill.KilledRestoresLeaveOneWholeState";
  const std::filesystem::path dir(dir_text);
  auto store = open_store(dir / "user");
  ASSERT_TRUE(store);
  for (int i = 0;; ++i) {
    const auto bundle = dir / (i % 2 ? "a.zip" : "b.zip");  // the folder starts as a.zip
    auto done = restore_backup_bundle(bundle, *store, targets_in(dir / "user"), true, std::nullopt);
    if (!done) std::_Exit(3);
  }
}

#ifndef _WIN32
// Fills `dir` with data set `letter` (weight 1 for A, 2 for B) and writes it as a bundle.
void make_bundle(const std::filesystem::path& dir, char letter, const std::filesystem::path& out) {
  std::filesystem::remove_all(dir);
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  std::vector<store::WordRow> rows;
  for (size_t i = 0; i < kKillWords; ++i) {
    rows.push_back(store::WordRow{fmt::format("c{}", i), "词", letter == 'A' ? 1 : 2, 1});
  }
  ASSERT_TRUE(store->import_user_words("k", rows));
  ASSERT_TRUE(replace_file(dir / "config.toml", std::string(1, letter)));
  std::filesystem::create_directories(dir / "schemas");
  ASSERT_TRUE(replace_file(dir / "schemas" / "s.schema.toml", std::string(3, letter)));
  const BackupSources sources{dir / "config.toml", std::nullopt, dir / "schemas", std::nullopt, std::nullopt, std::nullopt};
  ASSERT_TRUE(export_backup_bundle(*store, sources, out, "t", false, false));
}

// Which data set the folder holds whole, "A" or "B", or what is wrong.
std::string state_of(const std::filesystem::path& user) {
  auto store = open_store(user);
  if (!store) return "no store";
  if (auto finished = finish_interrupted_restore(*store); !finished) return finished.error().message;
  auto words = store->export_user_words("k");
  if (!words || words->size() != kKillWords) return fmt::format("{} words", words ? words->size() : 0);
  const int32_t weight = (*words)[0].weight;
  for (const auto& row : *words) {
    if (row.weight != weight) return "words of both bundles";
  }
  const char letter = weight == 1 ? 'A' : 'B';
  const std::string config = read_file(user / "config.toml").value_or("");
  if (config != std::string(1, letter)) return fmt::format("words of {}, config.toml {}", letter, config);
  const std::string scheme = read_file(user / "schemas" / "s.schema.toml").value_or("");
  if (scheme != std::string(3, letter)) return fmt::format("words of {}, scheme file {}", letter, scheme);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(user)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".kaveluneinput.tmp") || name == "restore.journal") return "left over: " + name;
  }
  return std::string(1, letter);
}
#endif

TEST(BundleKill, KilledRestoresLeaveOneWholeState) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and SIGKILL: the kill test runs in the native build";
#else
  kavelune::testing::TempDir dir;
  make_bundle(dir / "make", 'A', dir / "a.zip");
  make_bundle(dir / "make", 'B', dir / "b.zip");
  std::filesystem::create_directories(dir / "user");
  // The kills fall anywhere in a few restores (the child's start included), so that some
  // land after a commit.
  const auto before = std::chrono::steady_clock::now();
  {
    auto store = open_store(dir / "user");
    ASSERT_TRUE(restore_backup_bundle(dir / "a.zip", *store, targets_in(dir / "user"), true, std::nullopt));
  }
  const auto one_restore = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  ASSERT_EQ(state_of(dir / "user"), "A");
  {
    auto store = open_store(dir / "user");
    auto b = restore_backup_bundle(dir / "b.zip", *store, targets_in(dir / "user"), true, std::nullopt);
    ASSERT_TRUE(b) << b.error().message;
  }
  ASSERT_EQ(state_of(dir / "user"), "B");

  const char* kills_text = std::getenv("KV_BUNDLE_KILLS");
  const int kills = kills_text ? std::atoi(kills_text) : 10;
  const std::filesystem::path exe = platform::executable_path().value();
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> wait_ms(0, static_cast<int>(one_restore.count() * 6) + 200);
  std::map<char, int> seen;
  for (int k = 0; k < kills; ++k) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv(kDirVar, dir.path().c_str(), 1);
      const std::string exe_text = exe.string();
      const char* argv[] = {exe_text.c_str(), "--gtest_filter=BundleKillChild.RestoresUntilKilled", nullptr};
      ::execv(exe_text.c_str(), const_cast<char* const*>(argv));
      std::_Exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    const std::string state = state_of(dir / "user");
    ASSERT_TRUE(state == "A" || state == "B") << state << ", after kill " << k + 1;
    ++seen[state[0]];
  }
  std::printf("kills: %d, then A whole: %d, B whole: %d\n", kills, seen['A'], seen['B']);
#endif
}

}  // namespace
}  // namespace kavelune::bundle
