// The control pipe of the running service against a heavy client of the same user: the service's
// resident memory before, at the peak of and after 8 and then 16 requests of 16 MiB sent at once
// (each on a connection of its own, each answered), and whether a fresh client is served while
// 200 idle control connections are held, with its round trip.
//
//   control_memory_bench [--program PATH] [--data DIR]
//
// A plain program in every build; it reads the service's /proc (VmRSS, VmHWM after clearing it),
// natively and, for the Wine process, where /proc is visible. The figures are those of a shared
// machine and move a little from run to run.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/bridge/security.h"
#include "kavelune/platform/process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/pipes.h"
#include "tools/crash-loop/service_install.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kavelune::crash_loop::read_whole_file;

#ifdef _WIN32
constexpr const char* kControlBenchExe = ".exe";
#else
constexpr const char* kControlBenchExe = "";
#endif

// The Linux process whose command line names `marker` (the service, also when Wine runs it).
std::optional<fs::path> service_proc(std::string_view marker) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string cmd = read_whole_file(entry.path() / "cmdline");
    if (cmd.find(marker) != std::string::npos && cmd.find("control_memory_bench") == std::string::npos) {
      return entry.path();
    }
  }
  return std::nullopt;
}

double status_mb(const std::optional<fs::path>& proc, std::string_view key) {
  if (!proc) return -1;
  std::ifstream status(*proc / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size() + 1)) / 1024.0;
  }
  return -1;
}

// A request body of exactly 16 MiB: a status call whose params carry one long text.
std::string big_request(uint64_t id) {
  const std::string head = fmt::format(R"({{"version":1,"id":{},"method":"system.status","params":{{"blob":")", id);
  const std::string tail = "\"}}";
  std::string body = head;
  body.append(kavelune::rpc::kMaxFrameBody - head.size() - tail.size(), 'x');
  body += tail;
  return body;
}

// `count` connections each send one 16 MiB request at the same moment and read its answer.
int send_at_once(const std::string& pipe, int count) {
  std::vector<kavelune::rpc::RpcClient> clients;
  for (int i = 0; i < count; ++i) {
    auto c = kavelune::rpc::RpcClient::connect(pipe, 10s);
    if (!c) return 0;
    clients.push_back(std::move(*c));
  }
  const std::string frame = kavelune::rpc::encode_frame(big_request(1));
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (auto& c : clients) {
    threads.emplace_back([&] {
      if (!c.send_bytes(frame)) return;
      auto body = c.read_body(120s);
      if (body && body->find("\"result\"") != std::string::npos) ++answered;
    });
  }
  for (auto& t : threads) t.join();
  return answered;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path build = kavelune::platform::executable_path()->parent_path().parent_path();
  fs::path program = build / "apps" / "service" / (std::string("kavelune_input") + kControlBenchExe);
  fs::path data = build / "data";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if (a == "--data" && i + 1 < argc) data = argv[++i];
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  kavelune::log::install({.filter = kavelune::log::parse_filter("error").value()}, kavelune::log::make_stderr_writer());
  kavelune::crash_loop::ServiceInstall install("kv_ctrl_mem", program, data, "[schema]\nactive = \"wubi86\"\n");
  auto service = install.start_ready();
  if (!service) {
    fmt::print("the service did not start\n");
    return 1;
  }
  // The other schemes build in the background after the start: the figures are taken once the
  // resident set has held still for 3 s (at most a minute and a half).
  const auto proc = service_proc(install.root().filename().string());
  const auto settle_end = Clock::now() + 90s;
  for (double last = status_mb(proc, "VmRSS"); Clock::now() < settle_end;) {
    std::this_thread::sleep_for(3s);
    const double now = status_mb(proc, "VmRSS");
    if (now - last < 2 && last - now < 2) break;
    last = now;
  }
  const std::string pipe = kavelune::rpc::ctrl_pipe_name("_dev", kavelune::bridge::user_sid_suffix());

  for (int count : {8, 16}) {
    const double before = status_mb(proc, "VmRSS");
    if (proc) std::ofstream(*proc / "clear_refs") << "5";
    const auto t0 = Clock::now();
    const int answered = send_at_once(pipe, count);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::this_thread::sleep_for(1s);  // the connections' threads end
    const double after = status_mb(proc, "VmRSS");
    const double bound = before * 1.25 + 16;
    fmt::print("{} requests of 16 MiB at once: {} answered in {:.0f} ms; resident {:.0f} MB before, peak {:.0f} MB, "
               "{:.0f} MB after (bound {:.0f} MB: {})\n",
               count, answered, ms, before, status_mb(proc, "VmHWM"), after, bound, after <= bound ? "met" : "MISSED");
  }

  // 200 idle connections held, then a fresh client.
  std::vector<kavelune::rpc::RpcClient> idle;
  for (int i = 0; i < 200; ++i) {
    if (auto c = kavelune::rpc::RpcClient::connect(pipe, 10s)) idle.push_back(std::move(*c));
  }
  std::this_thread::sleep_for(1s);
  const auto t0 = Clock::now();
  auto fresh = kavelune::rpc::RpcClient::connect(pipe, 10s);
  auto status = fresh ? fresh->call_result("system.status") : kavelune::fail("{}", fresh.error().message);
  fmt::print("beside {} idle control connections a fresh client {} ({:.1f} ms)\n", idle.size(),
             status ? "is served" : fmt::format("is not served: {}", status.error().message),
             std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  idle.clear();
  service->kill();
  service->wait(10s);
  return status ? 0 : 1;
}
