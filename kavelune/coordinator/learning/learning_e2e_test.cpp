// Learning end to end through the key road: a pinyin word composed from its parts and chosen
// twice becomes a user word that leads its list when a new coordinator starts over the same
// store, and a learning survives the service being killed right after the commit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/platform/process.h"
#include "kavelune/store/store.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kavelune::coordinator::learning {
namespace {

using namespace coordinator::testing;
namespace fs = std::filesystem;

constexpr const char* kDirVar = "KV_LEARN_KILL_DIR";
constexpr const char* kFdVar = "KV_LEARN_KILL_FD";

config::Config learning_config() {
  config::Config c = shipped_config("pinyin_simp");
  c.schema.pinyin.auto_learn.enabled = true;
  c.schema.pinyin.auto_learn.promote_count = 2;
  return c;
}

// A core over folders of the caller's, so that a second one (or another process) finds the
// same store.
struct CoreLearningE2eTest {
  std::shared_ptr<store::Store> store;
  std::shared_ptr<Coordinator> core;
};
std::optional<CoreLearningE2eTest> open_core(const fs::path& dir) {
  // The data folder is laid out once; a later core over the same folders reads it again.
  const auto data = fs::exists(dir / "data")
                        ? std::optional<fs::path>(dir / "data")
                        : engine::testing::shipped_resources(dir / "data", {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"});
  if (!data) return std::nullopt;
  auto store = store::Store::open(dir / "user");
  if (!store) return std::nullopt;
  CoordinatorParts parts;
  parts.config = learning_config();
  parts.system_data_dir = *data;
  parts.user_data_dir = dir / "user";
  parts.local_data_dir = dir / "local";
  parts.store = *store;
  return CoreLearningE2eTest{*store, make_coordinator(std::move(parts))};
}

bridge::Bytes press(Coordinator& core, uint32_t vk) {
  const auto key = [&](uint8_t type) {
    const bridge::Bytes payload = bridge::testing::Payload().u32(vk).u32(0).u32(0).u8(type).u8(0).u32(0);
    return bridge::dispatch_command(core, bridge::command::kKeyEvent, false, payload, 1, 0, nullptr)
        .value_or(bridge::Bytes{});
  };
  bridge::Bytes down = key(0);
  key(1);
  return down;
}
void type(Coordinator& core, std::string_view letters) {
  for (char c : letters) press(core, static_cast<uint32_t>(c - 'a' + 'A'));
}

// Chooses `text` from the list as a user would: pages down to it and presses its number. A
// candidate that covers only the leading syllables is preferred, so that a word can be composed
// from its characters.
bool choose(Coordinator& core, std::string_view text) {
  const InputState s = core.input_snapshot();
  auto it = std::find_if(s.candidates.begin(), s.candidates.end(),
                         [&](const Candidate& c) { return c.text == text && c.consumed_len != 0; });
  if (it == s.candidates.end()) {
    it = std::find_if(s.candidates.begin(), s.candidates.end(), [&](const Candidate& c) { return c.text == text; });
  }
  if (it == s.candidates.end()) return false;
  const size_t index = static_cast<size_t>(it - s.candidates.begin());
  const size_t per_page = core.config_snapshot()->config.ui.candidate.per_page;
  for (size_t page = 0; page < index / per_page; ++page) press(core, 0x22);
  press(core, static_cast<uint32_t>('1' + index % per_page));
  return true;
}

// Types the syllables of a word and chooses its characters one by one.
bool compose(Coordinator& core, std::string_view pinyin, std::initializer_list<std::string_view> parts) {
  type(core, pinyin);
  for (std::string_view part : parts) {
    if (!choose(core, part)) return false;
  }
  return core.input_snapshot().composition.empty();
}

// The candidates for an input, the composition left as it was before.
std::vector<std::string> candidates_of(Coordinator& core, std::string_view pinyin) {
  type(core, pinyin);
  std::vector<std::string> out;
  for (const Candidate& c : core.input_snapshot().candidates) out.push_back(c.text);
  press(core, 0x1B);
  return out;
}

TEST(LearningEndToEnd, AWordChosenTwiceLeadsItsListAfterARestart) {
  kavelune::testing::TempDir dir;
  std::string pinyin, word;
  {
    auto first = open_core(dir.path());
    if (!first) GTEST_SKIP() << engine::testing::kNoShippedData;
    // An input whose list a learned word can lead (its first candidate weighs less than a
    // promoted word), with a two-character candidate further down.
    std::string seen;
    for (const char* input : {"qijian", "kunan", "jiaoyan", "yuanze", "tamenqijian", "qijianyouren", "kunanzhong",
                              "xiaomaoqijian", "liangshanqian", "sanmuqing"}) {
      type(*first->core, input);
      const InputState s = first->core->input_snapshot();
      press(*first->core, 0x1B);
      if (!s.candidates.empty()) seen += fmt::format(" {}:{}", input, s.candidates.front().weight);
      if (s.candidates.size() < 2 || s.candidates.front().weight >= 1000) continue;
      for (size_t i = 1; i < s.candidates.size() && word.empty(); ++i) {
        const Candidate& c = s.candidates[i];
        const bool whole = c.consumed_len == 0 || c.consumed_len == std::string_view(input).size();
        if (whole && decode_utf8(c.text).size() == 2 && c.text != s.candidates.front().text) word = c.text;
      }
      if (!word.empty()) {
        pinyin = input;
        break;
      }
    }
    ASSERT_FALSE(word.empty()) << "no input whose first candidate a learned word outweighs:" << seen;
    const std::u32string chars = decode_utf8(word);
    const std::string a = encode_utf8(chars.substr(0, 1)), b = encode_utf8(chars.substr(1, 1));
    ASSERT_TRUE(compose(*first->core, pinyin, {a, b}));
    const auto temps = first->store->lookup_temp_words("pinyin", pinyin);
    ASSERT_EQ(temps->size(), 1u);
    EXPECT_EQ((*temps)[0].word, word);
    ASSERT_TRUE(compose(*first->core, pinyin, {a, b}));
    const auto users = first->store->lookup_user_words("pinyin", pinyin);
    ASSERT_EQ(users->size(), 1u);
    EXPECT_EQ((*users)[0].word, word);
  }
  auto second = open_core(dir.path());
  ASSERT_TRUE(second);
  EXPECT_EQ(candidates_of(*second->core, pinyin).front(), word) << pinyin;
}

// The child's side: started by the test below through this binary with a filter.
TEST(LearningKillChild, LearnsThenWaitsToBeKilled) {
  const char* dir = std::getenv(kDirVar);
  if (!dir) GTEST_SKIP() << "runs only as the child of LearningEndToEnd.ALearningSurvivesAKillRightAfterTheCommit";
#ifndef _WIN32
  auto core = open_core(dir);
  ASSERT_TRUE(core);
  const bool done = compose(*core->core, "qijian", {"期", "间"});
  const std::string report = done ? "learned\n" : "failed\n";
  if (::write(std::atoi(std::getenv(kFdVar)), report.data(), report.size()) < 0) std::_Exit(3);
  for (;;) ::pause();
#endif
}

TEST(LearningEndToEnd, ALearningSurvivesAKillRightAfterTheCommit) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and SIGKILL: runs in the native build";
#else
  kavelune::testing::TempDir dir;
  if (!engine::testing::shipped_resources(dir.path() / "probe", {"pinyin_simp.dict.yaml"})) {
    GTEST_SKIP() << engine::testing::kNoShippedData;
  }
  const Result<fs::path> exe = platform::executable_path();
  ASSERT_TRUE(exe) << exe.error().message;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv(kDirVar, dir.path().c_str(), 1);
    ::setenv(kFdVar, std::to_string(fds[1]).c_str(), 1);
    // A sharded run hands its shard to the child, which would then run none of its filter.
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    const std::string exe_text = exe->string();
    const char* argv[] = {exe_text.c_str(), "--gtest_filter=LearningKillChild.LearnsThenWaitsToBeKilled", nullptr};
    ::execv(exe_text.c_str(), const_cast<char* const*>(argv));
    std::_Exit(127);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[64];
  pollfd p{fds[0], POLLIN, 0};
  while (report.find('\n') == std::string::npos && ::poll(&p, 1, 120000) > 0) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  // Killed the moment the commit was answered: nothing gets to close the store.
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  ASSERT_EQ(report, "learned\n");
  auto store = store::Store::open(dir.path() / "user");
  ASSERT_TRUE(store) << store.error().message;
  const auto temps = (*store)->lookup_temp_words("pinyin", "qijian");
  ASSERT_TRUE(temps);
  ASSERT_EQ(temps->size(), 1u);
  EXPECT_EQ((*temps)[0].word, "期间");
  EXPECT_EQ((*temps)[0].count, 1u);
#endif
}

}  // namespace
}  // namespace kavelune::coordinator::learning
