// A replacing restore killed at random moments: a child restores two bundles of 100,000 words
// in turn and is ended at once (SIGKILL, TerminateProcess); after each kill the next start finds
// the previous data whole or the restored data whole (store and files alike), and no temporary
// left over, nor a folder it made and left empty.
//
// KV_BUNDLE_KILLS sets the number of kills (the default keeps the test short).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/backup.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/store/store.h"

namespace kavelune::bundle {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDirVar = "KV_BUNDLE_KILL_DIR";
constexpr const char* kFirstVar = "KV_BUNDLE_KILL_FIRST";  // "a" or "b": the bundle restored first
constexpr size_t kKillWords = 100'000;
#ifdef _WIN32
constexpr int kDefaultKills = 5;  // a process start under Wine takes a while
#else
constexpr int kDefaultKills = 10;
#endif

RestoreTargets targets_in(const std::filesystem::path& dir) {
  return {dir / "config.toml", dir / "compat.toml", dir / "schemas", dir / "schema_overrides", dir / "themes",
          dir / "state.toml"};
}

std::shared_ptr<store::Store> open_store(const std::filesystem::path& dir) {
  auto opened = store::Store::open(dir, store::StoreOptions{.lock_wait = std::chrono::seconds(10)});
  EXPECT_TRUE(opened) << opened.error().message;
  return opened ? *opened : nullptr;
}

// The child: opens the store once, says so with the file "ready", then restores the two bundles
// in turn, the other one than the folder holds first, until it is killed.
TEST(BundleKillChild, RestoresUntilKilled) {
  const char* dir_text = std::getenv(kDirVar);
  if (!dir_text) GTEST_SKIP() << "runs only as the child of BundleKill.KilledRestoresLeaveOneWholeState";
#ifdef _WIN32
  (void)std::freopen("NUL", "w", stdout);
#else
  (void)std::freopen("/dev/null", "w", stdout);
#endif
  const std::filesystem::path dir = path_from_utf8(dir_text);
  const char* first = std::getenv(kFirstVar);
  const int start = first && std::string_view(first) == "b" ? 1 : 0;
  auto store = open_store(dir / "user");
  ASSERT_TRUE(store);
  ASSERT_TRUE(replace_file(dir / "ready", "1"));
  for (int i = start;; ++i) {
    const auto bundle = dir / (i % 2 ? "b.zip" : "a.zip");
    auto done = restore_backup_bundle(bundle, *store, targets_in(dir / "user"), true, std::nullopt);
    if (!done) std::_Exit(3);
  }
}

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
  // B alone carries a theme in folders the first restore of it makes.
  std::optional<std::filesystem::path> themes;
  if (letter == 'B') {
    themes = dir / "themes";
    std::filesystem::create_directories(*themes / "new" / "deep");
    ASSERT_TRUE(replace_file(*themes / "new" / "deep" / "b.toml", "name = \"b\"\n"));
  }
  const BackupSources sources{dir / "config.toml", std::nullopt, dir / "schemas", std::nullopt, themes, std::nullopt};
  ASSERT_TRUE(export_backup_bundle(*store, sources, out, "t", false, false));
}

// Which data set the folder holds whole, "A" or "B", or what is wrong. Opening the store and
// finishing an interrupted restore is what the service's next start does.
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
    const std::string name = path_to_utf8(entry.path().filename());
    if (name.ends_with(".tmp") || name == "restore.journal") return "left over: " + name;
    if (entry.is_directory() && std::filesystem::is_empty(entry.path())) return "left over empty folder: " + name;
  }
  return std::string(1, letter);
}

TEST(BundleKill, KilledRestoresLeaveOneWholeState) {
  kavelune::testing::TempDir dir;
  make_bundle(dir / "make", 'A', dir / "a.zip");
  make_bundle(dir / "make", 'B', dir / "b.zip");
  std::filesystem::create_directories(dir / "user");
  const auto before = std::chrono::steady_clock::now();
  {
    auto store = open_store(dir / "user");
    ASSERT_TRUE(restore_backup_bundle(dir / "a.zip", *store, targets_in(dir / "user"), true, std::nullopt));
  }
  const auto one_restore = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  ASSERT_EQ(state_of(dir / "user"), "A");

  const char* kills_text = std::getenv("KV_BUNDLE_KILLS");
  const int kills = kills_text ? std::atoi(kills_text) : kDefaultKills;
  const std::filesystem::path exe = platform::executable_path().value();
  ASSERT_TRUE(platform::set_env(kDirVar, path_to_utf8(dir.path())));
  // The child says when its store is open; the kill then falls anywhere in the next one and a
  // half restores, so that some land after a commit and some during the next start's cleanup.
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> wait_ms(0, static_cast<int>(one_restore.count() * 3 / 2) + 20);
  char state = 'A';
  std::map<std::string, int> seen;  // "kept" (the previous data) or "restored"
  for (int k = 0; k < kills; ++k) {
    std::filesystem::remove(dir / "ready");
    ASSERT_TRUE(platform::set_env(kFirstVar, state == 'A' ? "b" : "a"));
    auto child = platform::ChildProcess::start(exe, {"--gtest_filter=BundleKillChild.RestoresUntilKilled"});
    ASSERT_TRUE(child) << child.error().message;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(dir / "ready")) {
      ASSERT_FALSE(child->wait(5ms)) << "the child ended before it was ready, after kill " << k;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child never got ready";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(rng)));
    child->kill();
    const std::optional<int> code = child->wait(30s);
    ASSERT_TRUE(code) << "the killed child did not end";
    ASSERT_EQ(*code, 137) << "the child ended by itself, after kill " << k;
    const std::string now = state_of(dir / "user");
    ASSERT_TRUE(now == "A" || now == "B") << now << ", after kill " << k + 1;
    ++seen[now[0] == state ? "kept" : "restored"];
    state = now[0];
  }
  ASSERT_TRUE(platform::unset_env(kDirVar));
  std::printf("kills: %d, the previous data whole: %d, the restored data whole: %d\n", kills, seen["kept"],
              seen["restored"]);
}

}  // namespace
}  // namespace kavelune::bundle
