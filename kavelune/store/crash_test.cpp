// Crash safety: a child process writes in a loop and is killed with SIGKILL at random moments;
// every write it reported as committed must be there when the store is opened again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/store/abbrev_index.h"
#include "kavelune/store/store_testing.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kavelune::store {
namespace {

using namespace store::testing;

constexpr std::string_view kScheme = "crash";
// The child learns its directory, the descriptor to report on and its first number from the
// environment, as its arguments carry only the test filter.
constexpr const char* kDirVar = "KV_STORE_CRASH_DIR";
constexpr const char* kFdVar = "KV_STORE_CRASH_FD";
constexpr const char* kStartVar = "KV_STORE_CRASH_START";
constexpr int kKills = 50;

// Its callers are compiled out on Windows, hence the attribute.
[[maybe_unused]] std::string code_of(uint64_t i) { return fmt::format("c{}", i); }

// The child's side: started by the test below through this binary with a filter.
TEST(StoreCrashChild, WritesUntilKilled) {
  const char* dir = std::getenv(kDirVar);
  if (!dir) GTEST_SKIP() << "runs only as the child of StoreCrash.KilledWritersLoseNoCommittedWrite";
#ifndef _WIN32
  const int fd = std::atoi(std::getenv(kFdVar));
  uint64_t i = std::strtoull(std::getenv(kStartVar), nullptr, 10);
  StoreOptions options;
  options.lock_wait = std::chrono::seconds(10);
  Result<std::shared_ptr<Store>> store = Store::open(dir, std::move(options));
  ASSERT_TRUE(store) << store.error().message;
  for (;; ++i) {
    std::string report;
    // A line is added only after the call has returned success, so whatever reaches the pipe
    // stands for a committed write. Reporting before the call would make the parent look for
    // writes that never happened.
    if ((*store)->add_user_word(kScheme, code_of(i), "词", static_cast<int32_t>(i), 5)) report += fmt::format("u {}\n", i);
    if ((*store)->record_freq(kScheme, "hot", "热")) report += "f\n";
    if (i % 3 == 0 && (*store)->learn_temp_word(kScheme, code_of(i), "临", 800, 0)) report += fmt::format("t {}\n", i);
    // One write per line keeps each report whole however the kill falls.
    for (size_t at = 0; at < report.size();) {
      const size_t end = report.find('\n', at) + 1;
      // A failed report ends the child at once, so it does not go on committing writes nobody
      // hears of.
      if (::write(fd, report.data() + at, end - at) < 0) std::_Exit(3);
      at = end;
    }
  }
#endif
}

#ifndef _WIN32
struct Reports {
  std::vector<uint64_t> words;
  std::vector<uint64_t> temps;
  uint64_t freqs = 0;
};

// Appends to `out`. The text "u 3, f, t 3", one per line, adds 3 to both lists and one to `freqs`;
// a kind other than "f" or "u" is taken as "t".
void parse_reports(const std::string& text, Reports& out) {
  std::istringstream in(text);
  std::string kind;
  while (in >> kind) {
    if (kind == "f") {
      ++out.freqs;
      continue;
    }
    uint64_t i = 0;
    in >> i;
    (kind == "u" ? out.words : out.temps).push_back(i);
  }
}

// Starts the child, lets it write for a random while, kills it and returns what it reported.
std::string run_and_kill(const std::filesystem::path& exe, const std::filesystem::path& dir, uint64_t start,
                         std::chrono::milliseconds after_first_report) {
  int fds[2];
  // The empty text returned here makes the caller's check for reported words fail.
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  // The child replaces itself with a fresh copy of this binary, so it opens the store without any
  // state of the parent. The write end of the pipe stays open across the exec and is passed by
  // number.
  if (pid == 0) {
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv(kDirVar, dir.c_str(), 1);
    ::setenv(kFdVar, std::to_string(fds[1]).c_str(), 1);
    ::setenv(kStartVar, std::to_string(start).c_str(), 1);
    const std::string exe_text = exe.string();
    const char* argv[] = {exe_text.c_str(), "--gtest_filter=StoreCrashChild.WritesUntilKilled", nullptr};
    ::execv(exe_text.c_str(), const_cast<char* const*>(argv));
    // Reached only if the exec failed. Its end of the pipe then closes with nothing written, and
    // the parent stops waiting.
    std::_Exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  // False means a timeout, an error or the end of the stream; the callers do not tell these apart.
  auto read_some = [&](int timeout_ms) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
    return true;
  };
  // Waits for the first report, so that the random pause measures time spent writing and not the
  // child's start.
  while (text.empty() && read_some(20000)) {
  }
  // Reading goes on during the pause, as a full pipe would block the child inside its report.
  const auto deadline = std::chrono::steady_clock::now() + after_first_report;
  while (std::chrono::steady_clock::now() < deadline) read_some(1);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Reports written before the kill are still in the pipe and belong to the result. The parent
  // closed its own write end earlier, so the stream ends here once it is drained.
  while (read_some(1000)) {
  }
  ::close(fds[0]);
  return text;
}
#endif

// All rounds use one directory, so the store has to open after every kill so far, not just the
// latest. Words are checked for the current round, the use count over all rounds.
TEST(StoreCrash, KilledWritersLoseNoCommittedWrite) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fork and SIGKILL: the crash test runs in the native build";
#else
  kavelune::testing::TempDir dir;
  Result<std::filesystem::path> exe = platform::executable_path();
  ASSERT_TRUE(exe) << exe.error().message;
  // The trace prints the seed on failure, so the same pauses can be drawn again.
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause_ms(0, 40);
  SCOPED_TRACE(fmt::format("seed {}", seed));

  Reports all;
  int survived = 0;
  for (int round = 0; round < kKills; ++round) {
    // Each round has its own range of numbers: round 2 starts at c2000000. A word found there
    // cannot be left from an earlier round unless one child wrote a million words.
    const uint64_t start = uint64_t(round) * 1000000;
    Reports now;
    parse_reports(run_and_kill(*exe, dir.path(), start, std::chrono::milliseconds(pause_ms(random))), now);
    ASSERT_FALSE(now.words.empty()) << "round " << round << ": the child reported nothing";
    all.freqs += now.freqs;
    all.words.insert(all.words.end(), now.words.begin(), now.words.end());
    all.temps.insert(all.temps.end(), now.temps.begin(), now.temps.end());

    Result<std::shared_ptr<Store>> store = Store::open(dir.path());
    ASSERT_TRUE(store) << "round " << round << ": " << store.error().message;
    Store& s = **store;
    for (uint64_t i : now.words) {
      Result<std::vector<WordEntry>> words = s.lookup_user_words(kScheme, code_of(i));
      ASSERT_TRUE(words && words->size() == 1) << "round " << round << ": word " << i << " lost";
      // Mask 5 is the one the child stored with. It turns c2000000 into "c0", which many codes
      // share, so the answer is searched for the code and not counted.
      Result<std::vector<WordEntry>> indexed =
          s.lookup_by_abbrev(kUserAbbrevTable, kUserWordsTable, kScheme, abbreviation_of(code_of(i), 5), 0);
      ASSERT_TRUE(indexed);
      EXPECT_TRUE(std::any_of(indexed->begin(), indexed->end(), [&](const WordEntry& e) { return e.code == code_of(i); }))
          << "word " << i << " lost its index entry";
    }
    for (uint64_t i : now.temps) ASSERT_EQ(s.lookup_temp_words(kScheme, code_of(i))->size(), 1u) << i;
    const FreqKey hot{kScheme, "hot", "热"};
    Result<std::vector<std::optional<FreqValue>>> freqs = s.get_freqs(std::span(&hot, 1));
    ASSERT_TRUE(freqs && (*freqs)[0]);
    // At most one commit per kill can land without its report.
    EXPECT_GE((*freqs)[0]->count, all.freqs);
    // `round` starts at zero: after the third kill it is 2, and up to 3 unreported uses are
    // allowed.
    EXPECT_LE((*freqs)[0]->count, all.freqs + round + 1);
    ++survived;
  }
  std::printf("store crash test: %d kills survived, %zu words and %llu uses committed\n", survived, all.words.size(),
              static_cast<unsigned long long>(all.freqs));
#endif
}

}  // namespace
}  // namespace kavelune::store
