// The data methods of the running service over the real control pipe: `dict.import` and
// `dict.export` of 100k Debian Wubi 86 words (time and the service's peak resident growth)
// beside the store's own import of the same rows in this process; the p50/p99 of the listings
// over 100k rows (words with a query, sorted selection counts and user phrases, `dict.stats`,
// `stats.summary` over ten years of days); and the key round trips over the bridge pipe while a
// 100k merge import runs.
//
//   service_data_bench [--program PATH] [--data DIR] [--table PATH]
//
// A plain program in every build, so that it runs under Wine too; the figures are those of a
// shared machine and move from run to run. The resident growth is read from /proc (VmHWM after
// clearing it), natively and, for the Wine process, where /proc is visible.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/time.h"
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/security.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/pipes.h"
#include "kavelune/store/import_formats.h"
#include "kavelune/store/store.h"
#include "tools/crash-loop/service_install.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
constexpr const char* kDataBenchExe = ".exe";
#else
constexpr const char* kDataBenchExe = "";
#endif
constexpr size_t kDataBenchRows = 100000;

using kavelune::crash_loop::read_whole_file;

// The first 100,000 rows of the Rime table with its header.
std::string first_rows(const std::string& table) {
  std::string out;
  size_t rows = 0;
  bool body = false;
  for (size_t at = 0; at < table.size() && rows < kDataBenchRows;) {
    size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    const std::string_view line(table.data() + at, end - at);
    out.append(line).push_back('\n');
    if (body && !line.empty() && line[0] != '#') ++rows;
    body = body || line == "...";
    at = end + 1;
  }
  return out;
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The Linux process whose command line names `marker` (the service, also when Wine runs it).
std::optional<fs::path> proc_of(std::string_view marker) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string cmd = read_whole_file(entry.path() / "cmdline");
    if (cmd.find(marker) != std::string::npos && cmd.find("service_data_bench") == std::string::npos) {
      return entry.path();
    }
  }
  return std::nullopt;
}

long status_kb(const fs::path& proc, std::string_view key) {
  std::ifstream status(proc / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// The peak, and after it what of the growth is still there: heap (anonymous) and mapped files
// (the store's map among them).
struct Peak {
  std::optional<fs::path> proc;
  long before = 0, anon = 0, file = 0;
  void reset() {
    if (!proc) return;
    std::ofstream(*proc / "clear_refs") << "5";
    before = status_kb(*proc, "VmRSS");
    anon = status_kb(*proc, "RssAnon");
    file = status_kb(*proc, "RssFile");
  }
  std::string growth() const {
    if (!proc) return "n/a";
    return fmt::format("{:.1f} MB (after it: heap {:+.1f} MB, files {:+.1f} MB)",
                       (status_kb(*proc, "VmHWM") - before) / 1024.0, (status_kb(*proc, "RssAnon") - anon) / 1024.0,
                       (status_kb(*proc, "RssFile") - file) / 1024.0);
  }
};

std::string percentiles(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
  return fmt::format("p50 {:.2f} ms, p99 {:.2f} ms, max {:.2f} ms", at(0.5), at(0.99), v.back());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path build = kavelune::platform::executable_path()->parent_path().parent_path();
  fs::path program = build / "apps" / "service" / (std::string("kavelune_input") + kDataBenchExe);
  fs::path data = build / "data";
  fs::path table = "/usr/share/rime-data/wubi86.dict.yaml";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if (a == "--data" && i + 1 < argc) data = argv[++i];
    else if (a == "--table" && i + 1 < argc) table = argv[++i];
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  kavelune::log::install({.filter = kavelune::log::parse_filter("error").value()}, kavelune::log::make_stderr_writer());
  const std::string doc = first_rows(read_whole_file(table));
  auto parsed = kavelune::store::parse_word_list(doc);
  if (!parsed || parsed->rows.size() < kDataBenchRows) {
    fmt::print("the table {} does not give {} rows\n", table.string(), kDataBenchRows);
    return 1;
  }
  kavelune::crash_loop::ServiceInstall install(
      "kv_data_bench", program, data, "[schema]\nactive = \"wubi86\"\n[input.default]\nchinese_mode = true\n");
  const std::string marker = install.root().filename().string();
  const fs::path root = install.root();
  const fs::path app = install.app();

  // The store alone, in this process: the same parse and batch import.
  {
    const auto t0 = Clock::now();
    auto rows = kavelune::store::parse_word_list(doc);
    auto st = kavelune::store::Store::open(root / "alone");
    auto counts = st ? (*st)->import_user_words("wubi86", rows->rows) : kavelune::fail("no store");
    fmt::print("store alone: parse + import of {} rows: {:.0f} ms{}\n", rows->rows.size(), ms_since(t0),
               counts ? "" : " (failed)");
  }

  // Listing data laid into the service's store before it starts: 100k selection counts and
  // user phrases, ten years of days.
  {
    auto st = kavelune::store::Store::open(app / "userdata");
    if (!st) return 1;
    std::vector<kavelune::store::FreqRow> freq;
    for (size_t i = 0; i < kDataBenchRows; ++i) {
      const auto& r = parsed->rows[i];
      freq.push_back({r.code, r.text, static_cast<uint32_t>(i % 97), static_cast<int64_t>(1700000000 + i)});
    }
    (void)(*st)->merge_freq("wubi86", freq);
    (void)(*st)->apply_in_one_transaction([&]() -> kavelune::Result<void> {
      for (size_t i = 0; i < kDataBenchRows; ++i) {
        const auto& r = parsed->rows[i];
        if (auto p = (*st)->put_phrase(r.code, r.text, {static_cast<int32_t>(i % 1000), 0, true, false, false}); !p) return p;
      }
      return {};
    });
    const int64_t today = kavelune::unix_now() / 86400;
    kavelune::store::DailyStats day;
    day.chinese = 1000;
    day.active_seconds = 600;
    for (int64_t d = 0; d < 3650; ++d) {
      const auto ymd = std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{today - d}}};
      (void)(*st)->put_daily_stats(fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                                               static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())),
                                   day);
    }
  }

  auto service = install.start_ready();
  if (!service) {
    fmt::print("the service did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(3s);  // the other schemes build in the background after the start
  const std::string ctrl_name = kavelune::rpc::ctrl_pipe_name("_dev", kavelune::bridge::user_sid_suffix());
  auto ctrl = kavelune::rpc::RpcClient::connect(ctrl_name, 10s);
  if (!ctrl) {
    fmt::print("no control pipe: {}\n", ctrl.error().message);
    return 1;
  }
  Peak peak{proc_of(marker)};

  peak.reset();
  auto t0 = Clock::now();
  auto imported = ctrl->call_result("dict.import", {{"schemaId", "wubi86"}, {"content", doc}, {"strategy", "replace"}});
  fmt::print("service dict.import (replace) of 100k rows: {:.0f} ms, peak growth {}, document {:.1f} MB{}\n",
             ms_since(t0), peak.growth(), doc.size() / 1048576.0, imported ? "" : " (failed)");
  peak.reset();
  t0 = Clock::now();
  auto exported = ctrl->call_result("dict.export", {{"schemaId", "wubi86"}, {"sections", {"words"}}});
  fmt::print("service dict.export of the words: {:.0f} ms, peak growth {}, document {:.1f} MB\n", ms_since(t0),
             peak.growth(), exported ? (*exported)["content"].get_ref<const std::string&>().size() / 1048576.0 : 0.0);

  struct Listing {
    const char* method;
    nlohmann::json params;
  };
  for (const Listing& l : std::initializer_list<Listing>{
           {"dict.listPaged", {{"schemaId", "wubi86"}, {"query", "gg"}}},
           {"freq.listPaged", {{"schemaId", "wubi86"}, {"sortBy", "count"}, {"sortOrder", "desc"}}},
           {"phrase.listUser", {{"sortBy", "weight"}, {"sortOrder", "desc"}}},
           {"dict.stats", nullptr},
           {"stats.summary", nullptr}}) {
    std::vector<double> times;
    for (int i = 0; i < 50; ++i) {
      t0 = Clock::now();
      auto r = ctrl->call_result(l.method, l.params);
      times.push_back(ms_since(t0));
      if (!r) fmt::print("{}: {}\n", l.method, r.error().message);
    }
    fmt::print("{} {}: {}\n", l.method, l.params.is_null() ? "" : l.params.dump(), percentiles(times));
  }

  // Keys while a merge import of the same rows writes its chunks. Only the
  // keys sent while an import runs count, and the import runs again until 200 of them did.
  auto bridge = kavelune::bridge::BridgeClient::connect(
      kavelune::bridge::pipe_name(kavelune::bridge::kBridgePipeBase, "_dev", kavelune::bridge::user_sid_suffix()), 5s);
  if (!bridge) return 1;
  auto press = [&](char key) {
    const uint32_t vk = key == ' ' ? 0x20 : static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(key)));
    return bridge->request(kavelune::bridge::command::kKeyEvent,
                           kavelune::bridge::key_event_payload({.vk = vk, .key_word3 = uint32_t(uint8_t(key)) << 16}));
  };
  // Each round raises every weight again, so that every merge writes all its rows.
  auto merge_list = [&](int round) {
    std::string tsv;
    for (size_t i = 0; i < kDataBenchRows; ++i) {
      const auto& r = parsed->rows[i];
      tsv += fmt::format("{}\t{}\t{}\n", r.text, r.code, r.weight + round);
    }
    return tsv;
  };
  std::atomic<bool> importing{false};
  std::atomic<bool> done{false};
  std::vector<double> merges;
  std::thread importer([&] {
    auto other = kavelune::rpc::RpcClient::connect(ctrl_name, 10s);
    if (!other) {
      fmt::print("no second control client: {}\n", other.error().message);
      done = true;
      return;
    }
    for (int round = 1; !done; ++round) {
      const std::string tsv = merge_list(round);
      importing = true;
      const auto start = Clock::now();
      auto r = other->call_result("dict.import", {{"schemaId", "wubi86"}, {"content", tsv}});
      importing = false;
      merges.push_back(ms_since(start));
      if (!r) {
        fmt::print("merge import: {}\n", r.error().message);
        done = true;
      }
      std::this_thread::sleep_for(50ms);
    }
  });
  std::vector<double> keys;
  const std::string typed = "ggtt wqvb khlg sfwy tdbf ypfj rqyy ftfn ymhn aabb ";
  for (size_t i = 0; keys.size() < 200 && !done; ++i) {
    const bool during = importing.load();
    t0 = Clock::now();
    (void)press(typed[i % typed.size()]);
    const double ms = ms_since(t0);
    if (during && importing.load()) keys.push_back(ms);
  }
  done = true;
  importer.join();
  if (!keys.empty()) {
    fmt::print("keys during 100k merge imports ({} imports, {}): {} keys, {}, over 50 ms: {}\n", merges.size(),
               merges.empty() ? std::string("none") : percentiles(merges), keys.size(), percentiles(keys),
               std::count_if(keys.begin(), keys.end(), [](double k) { return k > 50; }));
  }
  service->kill();
  service->wait(10s);
  return 0;
}
