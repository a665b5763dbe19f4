#include "kavelune/platform/process_table.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace kavelune::platform {
namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochAsFiletime = 116444736000000000ull;

class ProcProcessTable final : public ProcessTable {
 public:
  std::optional<std::vector<ProcessEntry>> snapshot() override {
    DIR* dir = opendir("/proc");
    if (!dir) return std::nullopt;
    std::vector<ProcessEntry> out;
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const unsigned long pid = std::strtoul(entry->d_name, &end, 10);
      if (*end != '\0' || pid == 0) continue;
      std::ifstream comm(std::string("/proc/") + entry->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name)) out.push_back({static_cast<uint32_t>(pid), name});
    }
    closedir(dir);
    return out;
  }
  bool terminate(uint32_t pid, uint32_t) override { return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0; }
  std::optional<uint64_t> creation_time(uint32_t pid) override {
    // The start of the /proc entry is close enough to stand for the creation time here.
    struct stat info {};
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) != 0) return std::nullopt;
    return kUnixEpochAsFiletime + static_cast<uint64_t>(info.st_mtim.tv_sec) * 10'000'000ull +
           static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
  }
  bool is_alive(uint32_t pid) override {
    if (pid == 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
  }
  WaitOutcome wait_for_exit(uint32_t pid, std::chrono::milliseconds timeout) override {
    if (!is_alive(pid)) return WaitOutcome::NotOpened;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!is_alive(pid)) return WaitOutcome::Exited;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return is_alive(pid) ? WaitOutcome::TimedOut : WaitOutcome::Exited;
  }
};

}  // namespace

ProcessTable& system_process_table() {
  static ProcProcessTable table;
  return table;
}

uint64_t system_time_filetime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochAsFiletime + static_cast<uint64_t>(now.tv_sec) * 10'000'000ull +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

}  // namespace kavelune::platform
