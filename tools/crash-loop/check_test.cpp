#include "tools/crash-loop/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "kavelune/platform/process.h"

namespace kavelune::crash_loop {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CheckRun, StoredIncreaseLiesBetweenTheAcknowledgedAndOneMore) {
  struct Case {
    std::string_view name;
    Counts before, after, acknowledged;
    size_t problems;
  };
  const std::vector<Case> cases = {
      {"all kept", {{"a\tx", 3}}, {{"a\tx", 5}, {"b\ty", 1}}, {{"a\tx", 2}, {"b\ty", 1}}, 0},
      {"the one in flight stored too", {{"a\tx", 3}}, {{"a\tx", 6}}, {{"a\tx", 2}}, 0},
      {"in flight on another word", {}, {{"a\tx", 2}, {"b\ty", 1}}, {{"a\tx", 2}}, 0},
      {"one lost", {{"a\tx", 3}}, {{"a\tx", 4}, {"b\ty", 1}}, {{"a\tx", 2}, {"b\ty", 1}}, 1},
      // A loss hidden by an unacknowledged store elsewhere is still a loss.
      {"lost beside one in flight", {}, {{"a\tx", 1}, {"b\ty", 2}}, {{"a\tx", 2}, {"b\ty", 1}}, 1},
      {"two never acknowledged", {}, {{"a\tx", 3}}, {{"a\tx", 1}}, 1},
      {"a count fell", {{"a\tx", 5}}, {{"a\tx", 4}}, {{"b\ty", 0}, {"a\tx", 1}}, 1},
      {"nothing typed", {{"a\tx", 1}}, {{"a\tx", 1}}, {}, 1},
      {"nothing typed, one stored", {}, {{"a\tx", 1}}, {{"a\tx", 0}}, 1},
  };
  for (const Case& c : cases) {
    const auto problems = check_run(c.before, c.after, c.acknowledged);
    EXPECT_EQ(problems.size(), c.problems) << c.name << ": " << ::testing::PrintToString(problems);
  }
  EXPECT_THAT(check_run({}, {{"a\tx", 1}}, {{"a\tx", 2}}), ElementsAre("a\tx: 2 acknowledged, 1 stored"));
}

TEST(CheckStartLog, WantsTheStoreOpenedAndNoError) {
  const std::string opened = "2026-12-17 23:00:00.001  INFO 12 kavelune::store: Store opened: C:\\u\\store (v3)\n";
  const std::string warned = "2026-12-17 23:00:00.002  WARN 12 kavelune::x: stale lock taken over\n";
  const std::string failed = "2026-12-17 23:00:00.003 ERROR 12 kavelune::store: 用户数据库写入失败: MDB_CORRUPTED\n";
  EXPECT_THAT(check_start_log(opened + warned), IsEmpty());
  EXPECT_THAT(check_start_log(warned), ElementsAre("the log does not tell the store opened"));
  EXPECT_THAT(check_start_log(opened + failed), ElementsAre("error logged: " + failed.substr(0, failed.size() - 1)));
  EXPECT_EQ(check_start_log("").size(), 1u);
}

// A stand-in for a service that loses the commit of the run before it: its "restart" puts back
// the store as it was at the run's start. The counts read from the real store fail the check,
// where the running totals would not (the first run stored one unacknowledged commit).
TEST(CheckRun, AStandInThatRestoresTheOldStoreFails) {
  const fs::path root = fs::temp_directory_path() / ("kv_crash_check_" + std::to_string(platform::current_process_id()));
  fs::remove_all(root);
  fs::create_directories(root / "store");
  const std::vector<std::string> keys = {"ggtt\t五笔", "wqvb\t你好"};
  const auto commit = [&](const std::string& key, int times) {
    auto store = store::Store::open(root / "store");
    ASSERT_TRUE(store) << store.error().message;
    const size_t tab = key.find('\t');
    for (int i = 0; i < times; ++i) ASSERT_TRUE((*store)->record_freq("wubi86", key.substr(0, tab), key.substr(tab + 1)));
  };
  const auto counts = [&] {
    auto store = store::Store::open(root / "store");
    EXPECT_TRUE(store) << store.error().message;
    auto read = store ? stored_counts(**store, "wubi86", keys) : fail("no store");
    EXPECT_TRUE(read) << read.error().message;
    return read ? *read : Counts{};
  };

  // Run 1: two acknowledged, and the commit in flight at the kill stored as well.
  const Counts start = counts();
  commit(keys[0], 3);
  const Counts after_first = counts();
  EXPECT_THAT(check_run(start, after_first, {{keys[0], 2}}), IsEmpty());

  // Run 2: one acknowledged commit, then the stand-in's restart restores the store of before it.
  fs::copy(root / "store", root / "snapshot", fs::copy_options::recursive);
  commit(keys[1], 1);
  fs::remove_all(root / "store");
  fs::rename(root / "snapshot", root / "store");
  EXPECT_THAT(check_run(after_first, counts(), {{keys[1], 1}}), ElementsAre("wqvb\t你好: 1 acknowledged, 0 stored"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace kavelune::crash_loop
