// The control pipe of the running service against a heavy client of the same user: the service's
// resident memory before, at the peak of and after 8 and then 16 requests of 16 MiB sent at once
// (each on a connection of its own), first alone, then beside other traffic (64 bridge clients
// typing, a witness control client polling, a client sending malformed frames); and whether a
// fresh client is served while 200 idle control connections are held, with its round trip. A
// round is met when every request got its answer and the memory came back within a quarter more
// than before plus 16 MiB; the program fails when a round is missed.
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
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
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

// `count` connections each send one 16 MiB request at the same moment and read its answer: the
// answers that came, and the other outcomes by kind.
struct Round {
  int answered = 0;
  int error_answers = 0;
  int cut_off = 0;
};

Round send_at_once(const std::string& pipe, int count) {
  std::vector<kavelune::rpc::RpcClient> clients;
  Round round;
  for (int i = 0; i < count; ++i) {
    auto c = kavelune::rpc::RpcClient::connect(pipe, 10s);
    if (!c) {
      ++round.cut_off;
      continue;
    }
    clients.push_back(std::move(*c));
  }
  const std::string frame = kavelune::rpc::encode_frame(big_request(1));
  std::vector<std::thread> threads;
  std::atomic<int> answered{0}, errors{0}, cut{0};
  for (auto& c : clients) {
    threads.emplace_back([&] {
      if (!c.send_bytes(frame)) {
        ++cut;
        return;
      }
      auto body = c.read_body(120s);
      if (!body) {
        ++cut;
      } else if (body->find("\"result\"") != std::string::npos) {
        ++answered;
      } else {
        ++errors;
      }
    });
  }
  for (auto& t : threads) t.join();
  round.answered = answered;
  round.error_answers = errors;
  round.cut_off += cut;
  return round;
}

// What else a service meets while large requests come: clients typing over the bridge pipe, a
// control client polling its status, and one sending frames that are no requests (a body that
// is no JSON, a request whose id is a long text, a frame that stops half-way, a length over the
// limit), each on a thread of its own until `stop`.
class OtherTraffic {
 public:
  OtherTraffic(const std::string& ctrl, const std::string& bridge, int typists) {
    for (int i = 0; i < typists; ++i) {
      threads_.emplace_back([this, bridge] {
        auto c = kavelune::bridge::BridgeClient::connect(bridge, 10s);
        if (!c) return;
        for (int k = 0; !stop_; ++k) {
          const uint32_t vk = "NIHAO"[k % 5];
          if (!c->request(kavelune::bridge::command::kKeyEvent,
                          kavelune::bridge::key_event_payload({.vk = vk, .key_word3 = (vk + 32) << 16}))) {
            return;
          }
          std::this_thread::sleep_for(20ms);
        }
      });
    }
    threads_.emplace_back([this, ctrl] {
      auto c = kavelune::rpc::RpcClient::connect(ctrl, 10s);
      while (c && !stop_) {
        if (c->call_result("system.status")) ++witness_answers_;
        else ++witness_failures_;
        std::this_thread::sleep_for(50ms);
      }
    });
    threads_.emplace_back([this, ctrl] {
      const std::string not_json(4u << 20, '{');
      const std::string long_id = fmt::format(R"({{"version":1,"id":"{}","method":"x"}})", std::string(4u << 20, '7'));
      for (int k = 0; !stop_; ++k) {
        auto c = kavelune::rpc::RpcClient::connect(ctrl, 10s);
        if (!c) continue;
        switch (k % 4) {
          case 0: (void)c->send_bytes(kavelune::rpc::encode_frame(not_json)); (void)c->read_body(60s); break;
          case 1: (void)c->send_bytes(kavelune::rpc::encode_frame(long_id)); (void)c->read_body(60s); break;
          case 2: (void)c->send_bytes(kavelune::rpc::encode_frame(not_json).substr(0, 1u << 20)); break;
          default: (void)c->send_bytes(std::string("\x01\x00\x00\x01", 4)); break;
        }
        std::this_thread::sleep_for(100ms);
      }
    });
  }
  ~OtherTraffic() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  int witness_answers() const { return witness_answers_; }
  int witness_failures() const { return witness_failures_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> witness_answers_{0}, witness_failures_{0};
  std::vector<std::thread> threads_;
};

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

  const std::string bridge =
      kavelune::bridge::pipe_name(kavelune::bridge::kBridgePipeBase, "_dev", kavelune::bridge::user_sid_suffix());
  bool all_met = true;
  const auto rounds = [&](std::string_view beside) {
    for (int count : {8, 16}) {
      const double before = status_mb(proc, "VmRSS");
      if (proc) std::ofstream(*proc / "clear_refs") << "5";
      const auto t0 = Clock::now();
      const Round r = send_at_once(pipe, count);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      std::this_thread::sleep_for(2s);  // the connections' threads end
      const double after = status_mb(proc, "VmRSS");
      const double bound = before * 1.25 + 16;
      const bool met = r.answered == count && after <= bound;
      all_met = all_met && met;
      fmt::print("{} requests of 16 MiB at once{}: {} answered, {} error answers, {} cut off in {:.0f} ms; resident "
                 "{:.0f} MB before, peak {:.0f} MB, {:.0f} MB after (bound {:.0f} MB): {}\n",
                 count, beside, r.answered, r.error_answers, r.cut_off, ms, before, status_mb(proc, "VmHWM"), after,
                 bound, met ? "met" : "MISSED");
    }
  };
  rounds("");
  {
    OtherTraffic traffic(pipe, bridge, 64);
    std::this_thread::sleep_for(3s);  // the typists are in
    // What the other traffic costs by itself (the typists' clients, what they learn, the store's
    // pages), told apart from what the large requests leave.
    const double alone_from = status_mb(proc, "VmRSS");
    std::this_thread::sleep_for(8s);
    fmt::print("the other traffic alone for 8 s: resident {:.0f} MB, then {:.0f} MB\n", alone_from,
               status_mb(proc, "VmRSS"));
    rounds(" beside 64 typists, a witness and malformed frames");
    fmt::print("the witness: {} answers, {} failures\n", traffic.witness_answers(), traffic.witness_failures());
  }
  std::this_thread::sleep_for(2s);
  fmt::print("resident once the other traffic ended: {:.0f} MB\n", status_mb(proc, "VmRSS"));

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
  return status && all_met ? 0 : 1;
}
