// The service program from its process start to "service-ready" in the stage log, on a fresh
// install folder (portable mode) with the shipped data, and its resident memory once ready.
//
// "cold": every start on a fresh user data folder, so the compiled dictionary caches are built
// first; "warm": starts on the same folder, caches in place and the files in the page cache.
//
//   build/native/bench/service_startup_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"

namespace {

namespace fs = std::filesystem;
using kavelune::platform::ChildProcess;

fs::path build_dir() { return kavelune::platform::executable_path()->parent_path().parent_path(); }

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// kB of one field of /proc/PID/status.
long status_kb(uint32_t pid, std::string_view field) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return 0;
}

struct Install {
  fs::path root = fs::temp_directory_path() / fmt::format("kv_startup_bench_{}", kavelune::platform::current_process_id());
  fs::path app = root / "app";
  fs::path run = fs::temp_directory_path() / fmt::format("kvb{}", kavelune::platform::current_process_id());

  Install() {
    fs::remove_all(root);
    fs::create_directories(app);
    fs::copy_file(build_dir() / "apps/service/kavelune_input", app / "kavelune_input");
    fs::copy(build_dir() / "data", app / "data", fs::copy_options::recursive);
    std::ofstream(app / "portable_mode").put('\n');
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    (void)kavelune::platform::set_env("XDG_RUNTIME_DIR", run.string());
    (void)kavelune::platform::set_env("KAVELUNE_ALLOW_ROOT", "1");
    (void)kavelune::platform::set_env("KAVELUNE_VARIANT", "dev");
  }
  ~Install() {
    fs::remove_all(root);
    fs::remove_all(run);
  }
  fs::path stage_log() const { return app / "userdata" / "logs" / "startup_stage.log"; }
};

size_t ready_count(const fs::path& stage_log) {
  const std::string text = read_all(stage_log);
  size_t n = 0;
  for (size_t at = text.find("service-ready"); at != std::string::npos; at = text.find("service-ready", at + 1)) ++n;
  return n;
}

struct Start {
  double seconds = 0;
  long rss = 0, anon = 0, mapped = 0;
};

// Starts the service, waits for its "service-ready", measures it and ends it.
kavelune::Result<Start> start_once(const Install& install) {
  const size_t before = ready_count(install.stage_log());
  const auto begin = std::chrono::steady_clock::now();
  auto child = ChildProcess::start(install.app / "kavelune_input", {});
  if (!child) return kavelune::fail(child.error());
  while (ready_count(install.stage_log()) == before) {
    if (child->wait(std::chrono::milliseconds(0))) return kavelune::fail("the service ended before it was ready");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  Start s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  s.rss = status_kb(child->pid(), "VmRSS");
  s.anon = status_kb(child->pid(), "RssAnon");
  s.mapped = status_kb(child->pid(), "RssFile") + status_kb(child->pid(), "RssShmem");
  child->kill();
  child->wait(std::chrono::seconds(5));
  return s;
}

void run_starts(benchmark::State& state, bool cold) {
  Install install;
  if (!cold) (void)start_once(install);  // builds the caches the timed starts find
  Start last;
  for (auto _ : state) {
    if (cold) fs::remove_all(install.app / "userdata");
    auto s = start_once(install);
    if (!s) {
      state.SkipWithError(s.error().message.c_str());
      return;
    }
    state.SetIterationTime(s->seconds);
    last = *s;
  }
  state.counters["rss_kB"] = static_cast<double>(last.rss);
  state.counters["private_kB"] = static_cast<double>(last.anon);
  state.counters["mapped_kB"] = static_cast<double>(last.mapped);
}

void BM_ServiceStartCold(benchmark::State& state) { run_starts(state, true); }
void BM_ServiceStartWarm(benchmark::State& state) { run_starts(state, false); }

BENCHMARK(BM_ServiceStartCold)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServiceStartWarm)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
