// kv_import_crash_loop: kills the running service during a replacing import of a large word
// section, starts it again and checks that the section holds the old rows or the new ones,
// never none or a part.
//
//   kv_import_crash_loop [--runs N] [--program PATH] [--data DIR] [--table PATH] [--rows N]
//
// The section alternates between two versions of the same 100k Debian Wubi 86 words, one with
// every weight 3 and one with every weight 7. Each run: start the service (portable mode), send
// `dict.import` with "replace" and the other version, kill the service at a random moment
// (SIGKILL natively, TerminateProcess under Wine), start it again until it is ready, end it, and
// read the store: every row of one version and nothing else. An import the client saw answered
// must have left the new version. Prints one line per run and a summary; exits 1 when any run
// failed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/bridge/security.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/pipes.h"
#include "kavelune/store/import_formats.h"
#include "kavelune/store/qdict.h"
#include "kavelune/store/store.h"
#include "tools/crash-loop/service_install.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavelune::platform::ChildProcess;

#ifdef _WIN32
constexpr const char* kImportLoopExe = ".exe";
#else
constexpr const char* kImportLoopExe = "";
#endif

kavelune::Result<kavelune::rpc::RpcClient> control_client() {
  const std::string name = kavelune::rpc::ctrl_pipe_name("_dev", kavelune::bridge::user_sid_suffix());
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto client = kavelune::rpc::RpcClient::connect(name, 5s);
    if (client || std::chrono::steady_clock::now() > end) return client;
    std::this_thread::sleep_for(20ms);
  }
}

// Which version the stored section is: its weight when every row of it is there with that one
// weight, else nothing.
std::optional<int32_t> stored_version(kavelune::store::Store& st, size_t rows) {
  auto words = st.export_user_words("wubi86");
  if (!words || words->size() != rows || words->empty()) return std::nullopt;
  const int32_t weight = words->front().weight;
  for (const auto& w : *words) {
    if (w.weight != weight) return std::nullopt;
  }
  return weight;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 100;
  size_t row_count = 100000;
  fs::path build = kavelune::platform::executable_path()->parent_path().parent_path().parent_path();
  fs::path program = build / "apps" / "service" / (std::string("kavelune_input") + kImportLoopExe);
  fs::path data = build / "data";
  fs::path table = "/usr/share/rime-data/wubi86.dict.yaml";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if (a == "--data" && i + 1 < argc) data = argv[++i];
    else if (a == "--table" && i + 1 < argc) table = argv[++i];
    else if (a == "--rows" && i + 1 < argc) row_count = std::stoul(argv[++i]);
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  kavelune::log::install({.filter = kavelune::log::parse_filter("error").value()}, kavelune::log::make_stderr_writer());

  auto table_text = kavelune::read_file(table);
  auto parsed = table_text ? kavelune::store::parse_word_list(*table_text) : kavelune::fail("no table");
  if (!parsed) {
    fmt::print("the table {} does not read: {}\n", table.string(), parsed.error().message);
    return 1;
  }
  std::vector<kavelune::store::WordRow> rows;
  std::set<std::pair<std::string, std::string>> seen;
  for (auto& r : parsed->rows) {
    if (rows.size() == row_count) break;
    if (seen.emplace(kavelune::store::split_syllable_code(r.code).code, r.text).second) rows.push_back(std::move(r));
  }
  row_count = rows.size();
  auto version_doc = [&](int32_t weight) {
    for (auto& r : rows) r.weight = weight;
    kavelune::store::ExportSections sections;
    sections.words = rows;
    return kavelune::store::write_qdict_document(sections, "", "wubi86", "");
  };
  const std::string docs[2] = {version_doc(3), version_doc(7)};
  fmt::print("rows: {}, document: {} bytes\n", row_count, docs[0].size());

  kavelune::crash_loop::ServiceInstall install("kv_import_loop", program, data, "[schema]\nactive = \"wubi86\"\n");
  const fs::path app = install.app();
  auto start_ready = [&] { return install.start_ready(); };
  auto read_version = [&]() -> std::optional<int32_t> {
    auto st = kavelune::store::Store::open(app / "userdata");
    if (!st) return std::nullopt;
    return stored_version(**st, row_count);
  };

  // The old rows of the first run: version 3, imported whole.
  std::chrono::milliseconds import_time{0};
  {
    auto service = start_ready();
    auto client = service ? control_client() : kavelune::fail("the service did not start");
    const auto t0 = std::chrono::steady_clock::now();
    auto done = client ? client->call_result("dict.import", {{"schemaId", "wubi86"}, {"content", docs[0]}, {"strategy", "replace"}})
                       : kavelune::Result<nlohmann::json>(std::unexpected(client.error()));
    import_time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    if (service) {
      service->kill();
      service->wait(10s);
    }
    if (!done) {
      fmt::print("the first import failed: {}\n", done.error().message);
      return 1;
    }
  }
  std::optional<int32_t> state = read_version();
  if (state != 3) {
    fmt::print("the first import did not store version 3\n");
    return 1;
  }
  fmt::print("one whole import: {} ms\n", import_time.count());

  std::mt19937 random(4242);
  // The kill moment is drawn up to `upper`, which follows the outcomes so that about as many
  // kills land after the commit as before it (an import's time varies with the machine's load).
  int upper = static_cast<int>(std::max<int64_t>(import_time.count() * 3 / 2, 50));
  int failed = 0, old_kept = 0, new_kept = 0;
  for (int run = 1; run <= runs; ++run) {
    const int32_t target = *state == 3 ? 7 : 3;
    auto service = start_ready();
    if (!service) {
      ++failed;
      fmt::print("run {}: the service did not start\n", run);
      continue;
    }
    std::atomic<bool> answered{false};
    std::thread sender([&] {
      auto client = control_client();
      if (!client) return;
      auto r = client->call_result("dict.import",
                                   {{"schemaId", "wubi86"}, {"content", docs[target == 3 ? 0 : 1]}, {"strategy", "replace"}});
      if (r) answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, upper)(random)));
    service->kill();
    service->wait(10s);
    sender.join();
    auto again = start_ready();
    if (!again) {
      ++failed;
      fmt::print("run {}: the service did not start again\n", run);
      continue;
    }
    again->kill();
    again->wait(10s);
    const std::optional<int32_t> now = read_version();
    std::string verdict = "passed";
    if (!now) {
      verdict = "FAILED: the section is neither version";
    } else if (answered && *now != target) {
      verdict = "FAILED: an answered import is not stored";
    }
    if (verdict != "passed") {
      ++failed;
    } else {
      ++(*now == target ? new_kept : old_kept);
      state = now;
    }
    upper = answered ? std::max(50, upper * 9 / 10) : std::min(60000, upper * 6 / 5);
    fmt::print("run {}: {}, holds version {}, {}\n", run, answered ? "answered" : "killed first",
               now ? fmt::format("{}", *now) : "none", verdict);
  }
  fmt::print("{} runs: {} held the old rows, {} the new ones, {} failed\n", runs, old_kept, new_kept, failed);
  return failed == 0 ? 0 : 1;
}
