// kv_crash_loop: kills the running service while a client types and commits, starts it again
// and checks that nothing acknowledged was lost.
//
//   kv_crash_loop [--runs N] [--program PATH] [--data DIR]
//
// Each run: start the service on one install folder (portable mode, selection frequencies on),
// type Wubi 86 words with a committing Space from a client thread, end the service at a random
// moment (SIGKILL natively, TerminateProcess under Wine), start it again and wait until it is
// ready, end it again, and check the run: each word's stored count grew by at least the commits
// the client saw acknowledged in it and, over all words, by at most one more (the commit in
// flight at the kill); something was typed; the start after it logged the store's opening and
// no error. Prints one line per run and a summary; exits 1 when any run failed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/security.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"
#include "kavelune/store/store.h"
#include "tools/crash-loop/check.h"
#include "tools/crash-loop/service_install.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavelune::platform::ChildProcess;

#ifdef _WIN32
constexpr const char* kExe = ".exe";
#else
constexpr const char* kExe = "";
#endif

// Wubi 86 codes of common words and what Space commits for each.
struct Word {
  std::string code;
  std::string text;
};

using kavelune::crash_loop::read_whole_file;

std::string pipe() {
  return kavelune::bridge::pipe_name(kavelune::bridge::kBridgePipeBase, "_dev", kavelune::bridge::user_sid_suffix());
}

// The commit text of one reply, or none.
std::optional<std::string> commit_of(const kavelune::bridge::Bytes& reply) {
  const std::string seen = kavelune::bridge::describe_message(reply);
  const size_t at = seen.find("insert text '");
  if (at == std::string::npos) return std::nullopt;
  return seen.substr(at + 13, seen.find('\'', at + 13) - at - 13);
}

kavelune::Result<kavelune::bridge::BridgeClient> connect_when_served() {
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto client = kavelune::bridge::BridgeClient::connect(pipe(), 5s);
    if (client || std::chrono::steady_clock::now() > end) return client;
    std::this_thread::sleep_for(20ms);
  }
}

kavelune::Result<kavelune::bridge::Bytes> press(kavelune::bridge::BridgeClient& client, char key) {
  const uint32_t vk = key == ' ' ? 0x20 : static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(key)));
  return client.request(kavelune::bridge::command::kKeyEvent,
                        kavelune::bridge::key_event_payload({.vk = vk, .key_word3 = uint32_t(uint8_t(key)) << 16}));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 100;
  fs::path build = kavelune::platform::executable_path()->parent_path().parent_path().parent_path();
  fs::path program = build / "apps" / "service" / (std::string("kavelune_input") + kExe);
  fs::path data = build / "data";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::stoi(argv[++i]);
    else if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if (a == "--data" && i + 1 < argc) data = argv[++i];
  }
  kavelune::log::install({.filter = kavelune::log::parse_filter("error").value()}, kavelune::log::make_stderr_writer());

  kavelune::crash_loop::ServiceInstall install(
      "kv_crash_loop", program, data,
      "[schema]\nactive = \"wubi86\"\n[schema.codetable.frequency]\nenabled = true\n[input.default]\nchinese_mode = true\n",
      // Info: the store's opening line is what each start is checked for.
      "info");
  if (getenv("KV_CRASH_TRACE")) install.keep_files();
  const fs::path app = install.app();
  auto start_ready = [&] { return install.start_ready(); };

  // Learn what Space commits for each word first, in a service of its own.
  const std::vector<std::string> codes = {"ggtt", "wqvb", "khlg", "sfwy", "tdbf", "ypfj", "rqyy", "ftfn", "ymhn", "aabb"};
  std::vector<Word> words;
  {
    auto service = start_ready();
    if (!service) {
      std::puts("the service did not start");
      return 1;
    }
    auto client = connect_when_served();
    for (const std::string& code : codes) {
      std::optional<std::string> text;
      for (char ch : code + " ") {
        auto reply = client ? press(*client, ch) : kavelune::fail("no client");
        if (reply) text = commit_of(*reply);
      }
      if (text && !text->empty() && *text != code) words.push_back({code, *text});
    }
    service->kill();
    service->wait(5s);
  }
  fmt::print("words: {}\n", words.size());
  std::vector<std::string> keys;
  for (const Word& w : words) keys.push_back(w.code + "\t" + w.text);
  const fs::path service_log = app / "userdata" / "logs" / "kavelune_input.log";
  const auto read_counts = [&]() -> kavelune::Result<kavelune::crash_loop::Counts> {
    auto store = kavelune::store::Store::open(app / "userdata");
    if (!store) return kavelune::fail(store.error());
    return kavelune::crash_loop::stored_counts(**store, "wubi86", keys);
  };
  // The calibration's commits are stored too: each run is measured from what the last left.
  auto stored = read_counts();
  if (!stored) {
    fmt::print("the store does not open: {}\n", stored.error().message);
    return 1;
  }
  kavelune::crash_loop::Counts counts = std::move(*stored);

  std::mt19937 random(12345);
  int lost_runs = 0, failed_starts = 0;
  uint64_t total_acks = 0;
  for (int run = 1; run <= runs; ++run) {
    auto service = start_ready();
    if (!service) {
      ++failed_starts;
      fmt::print("run {}: the service did not start\n", run);
      continue;
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> typing{false};  // set at the first acknowledged commit
    std::map<std::string, uint64_t> acks;
    std::thread typist([&] {
      auto client = connect_when_served();
      if (!client) {
        fmt::print("run {}: the client could not connect: {}\n", run, client.error().message);
        return;
      }
      for (size_t i = 0; !stop.load(); ++i) {
        const Word& w = words[i % words.size()];
        for (char ch : w.code + " ") {
          auto reply = press(*client, ch);
          if (!reply) {  // the service is gone
            if (getenv("KV_CRASH_TRACE")) fmt::print("  {} -> {}\n", ch, reply.error().message);
            return;
          }
          if (getenv("KV_CRASH_TRACE")) fmt::print("  {} -> {}\n", ch, kavelune::bridge::describe_message(*reply));
          if (ch == ' ') {
            auto text = commit_of(*reply);
            // A code without candidates commits as typed, which records no frequency.
            if (text && !text->empty() && *text != w.code) {
              ++acks[w.code + "\t" + *text];
              typing = true;
            }
          }
        }
      }
    });
    // The kill lands at a random moment while the client is typing and committing.
    for (int i = 0; i < 3000 && !typing.load(); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 500)(random)));
    service->kill();
    service->wait(10s);
    stop = true;
    typist.join();
    uint64_t run_acks = 0;
    for (const auto& [key, n] : acks) run_acks += n;
    total_acks += run_acks;

    // It starts cleanly again, and its store opens.
    const std::string log_before = read_whole_file(service_log);
    auto again = start_ready();
    if (!again) {
      ++failed_starts;
      fmt::print("run {}: the service did not start again\n", run);
      continue;
    }
    const std::string log = read_whole_file(service_log);
    again->kill();
    again->wait(10s);

    auto after = read_counts();
    if (!after) {
      ++failed_starts;
      fmt::print("run {}: the store does not open: {}\n", run, after.error().message);
      continue;
    }
    // What this start wrote: the log grows, unless it was rotated in between.
    const bool grew = log.size() >= log_before.size() && log.compare(0, log_before.size(), log_before) == 0;
    std::vector<std::string> problems = kavelune::crash_loop::check_run(counts, *after, acks);
    for (std::string& p : kavelune::crash_loop::check_start_log(grew ? log.substr(log_before.size()) : log)) {
      problems.push_back(std::move(p));
    }
    counts = std::move(*after);
    if (!problems.empty()) ++lost_runs;
    for (const std::string& p : problems) fmt::print("  {}\n", p);
    fmt::print("run {}: {} commits acknowledged, {} in all, {}\n", run, run_acks, total_acks,
               problems.empty() ? "passed" : "FAILED");
  }
  fmt::print("{} runs: {} commits acknowledged, {} runs failed their check, {} starts failed\n", runs, total_acks,
             lost_runs, failed_starts);
  return lost_runs == 0 && failed_starts == 0 ? 0 : 1;
}
