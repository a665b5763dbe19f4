// Start-up and reload of the service core over the shipped data folder of the build:
//  - construction, from the call that builds the core to the first key it answers, with cold
//    caches (a fresh local folder, so every dictionary is compiled) and with warm ones (the
//    caches the previous run left);
//  - the hot reload after a one-key change of the user config.toml (the candidate count), and
//    after a change of the active scheme (which rebuilds the engines).
// Prints the median and the largest of the runs in milliseconds.
//
//   resources_bench [runs, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kavelune/base/file.h"
#include "kavelune/config/config_load.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/construction.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune;
using Clock = std::chrono::steady_clock;

const fs::path kData = KV_BUILD_DATA_DIR;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* name, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  std::printf("%-34s median %9.1f ms   max %9.1f ms   (%zu runs)\n", name, runs[runs.size() / 2], runs.back(), runs.size());
}

struct Folders {
  fs::path root;
  fs::path user() const { return root / "user"; }
  fs::path local() const { return root / "local"; }
};

std::shared_ptr<coordinator::Coordinator> build(const Folders& f, std::shared_ptr<store::Store> store) {
  auto config = config::load_config(config::ConfigFolders{kData, f.user()});
  coordinator::CoordinatorParts parts;
  parts.config = config ? std::move(*config) : config::Config{};
  parts.system_data_dir = kData;
  parts.user_data_dir = f.user();
  parts.local_data_dir = f.local();
  parts.store = std::move(store);
  return coordinator::make_coordinator(std::move(parts));
}

// A letter through the key road: the core answers keys from here on.
void first_key(coordinator::Coordinator& c) {
  bridge::KeyEvent down{};
  down.vk = 'G';
  c.handle_key_event(down);
  bridge::KeyEvent up = down;
  up.event_type = 1;
  c.handle_key_event(up);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!fs::exists(kData / "schemas" / "wubi86.dict.yaml")) {
    std::fprintf(stderr, "no shipped tables in %s\n", kData.string().c_str());
    return 1;
  }
  const fs::path scratch = fs::temp_directory_path() / ("kv_resources_bench_" + std::to_string(Clock::now().time_since_epoch().count()));
  std::vector<double> cold, warm, reload, reload_scheme;
  const Folders warm_folders{scratch / "warm"};
  for (int i = 0; i < runs; ++i) {
    const Folders f{scratch / ("cold" + std::to_string(i))};
    fs::create_directories(f.user());
    auto store = store::Store::open(f.user());
    const auto start = Clock::now();
    auto core = build(f, store ? *store : nullptr);
    first_key(*core);
    cold.push_back(ms_since(start));
    fs::remove_all(f.root);
  }
  fs::create_directories(warm_folders.user());
  auto warm_store = store::Store::open(warm_folders.user());
  build(warm_folders, warm_store ? *warm_store : nullptr);  // fills the caches
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    auto core = build(warm_folders, warm_store ? *warm_store : nullptr);
    first_key(*core);
    warm.push_back(ms_since(start));
  }
  auto core = build(warm_folders, warm_store ? *warm_store : nullptr);
  const fs::path file = warm_folders.user() / "config.toml";
  for (int i = 0; i < runs; ++i) {
    (void)replace_file(file, "[ui.candidate]\nper_page = " + std::to_string(5 + i % 2) + "\n");
    auto start = Clock::now();
    coordinator::resources::reload_user_config(*core);
    reload.push_back(ms_since(start));
    (void)replace_file(file, std::string("[schema]\nactive = '") + (i % 2 ? "wubi86" : "pinyin_simp") + "'\n");
    start = Clock::now();
    coordinator::resources::reload_user_config(*core);
    reload_scheme.push_back(ms_since(start));
  }
  report("construction, cold caches", cold);
  report("construction, warm caches", warm);
  report("hot reload, one key", reload);
  report("hot reload, active scheme", reload_scheme);
  core.reset();
  fs::remove_all(scratch);
  return 0;
}
