// The service program from its process start to "service-ready" in the stage log, on a fresh
// install folder (portable mode) with the shipped data, and its resident memory once ready.
//
// "cold": every start on a fresh user data folder, and, with --drop-caches (root only), with the
// system's page cache dropped first, so the program, its data and (under Wine) Wine's own files
// come from the disk; "warm": starts on the same folder, caches in place and the files in the
// page cache.
//
//   build/native/bench/service_startup_bench [--drop-caches] [--wine MINGW_BUILD] [benchmark flags]
//
// --wine starts MINGW_BUILD/apps/service/kavelune_input.exe under Wine instead (WINEPREFIX as set;
// keep `wineserver -p` running, or every start pays for the server's). The time then includes
// Wine's loader, and the memory is that of the Windows process as Linux sees it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/service_process.h"

namespace {

namespace fs = std::filesystem;
using kavelune::platform::ChildProcess;

fs::path build_dir() { return kavelune::platform::executable_path()->parent_path().parent_path(); }

// Set from the command line before the benchmarks run.
std::optional<fs::path> wine_build;  // the mingw build folder; none: the native service
bool drop_caches = false;

// Writes back and drops the system's page cache; false where it may not (not root).
bool drop_page_cache() {
  ::sync();
  std::ofstream out("/proc/sys/vm/drop_caches");
  out << "3\n";
  out.flush();
  return static_cast<bool>(out);
}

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
    fs::copy_file(service_source(), app / service_name());
    // The data files are the same on both builds; a mingw build has only what it could make
    // without the native tools, so the native build's folder serves both.
    fs::copy(build_dir() / "data", app / "data", fs::copy_options::recursive);
    std::ofstream(app / "portable_mode").put('\n');
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    (void)kavelune::platform::set_env("XDG_RUNTIME_DIR", run.string());
    (void)kavelune::platform::set_env("KAVELUNE_ALLOW_ROOT", "1");
    (void)kavelune::platform::set_env("KAVELUNE_VARIANT", "dev");
  }
  // The last service was ended by a kill: what it left in the session goes with its folder.
  ~Install() {
    fs::remove_all(root);
    kavelune::platform::remove_session_objects();
    fs::remove_all(run);
  }
  fs::path stage_log() const { return app / "userdata" / "logs" / "startup_stage.log"; }
  static std::string service_name() { return wine_build ? "kavelune_input.exe" : "kavelune_input"; }
  static fs::path service_source() {
    return wine_build ? *wine_build / "apps/service/kavelune_input.exe" : build_dir() / "apps/service/kavelune_input";
  }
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
  // Under Wine the started process execs into the Windows program's own, under the same id.
  auto child = wine_build ? ChildProcess::start("/usr/bin/wine", {(install.app / Install::service_name()).string()})
                          : ChildProcess::start(install.app / Install::service_name(), {});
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
    if (cold && drop_caches && !drop_page_cache()) {
      state.SkipWithError("cannot drop the page cache (root only)");
      return;
    }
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

int main(int argc, char** argv) {
  // Our flags first; the rest are Google Benchmark's.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--drop-caches") {
      drop_caches = true;
    } else if (arg == "--wine" && i + 1 < argc) {
      wine_build = fs::absolute(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
