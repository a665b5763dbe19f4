#include "apps/service/lifecycle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/config/startup_stage.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/service_process.h"

namespace kavelune::service {
namespace {

constexpr std::string_view kLogTargetLifecycle = "kavelune_input";

struct SenderSlot {
  std::mutex mutex;
  std::optional<Sender<RestartRequest>> sender;
};

SenderSlot& restart_sender() {
  static SenderSlot* slot = new SenderSlot;  // never destroyed: threads may send during exit
  return *slot;
}

struct BeforeExitSlot {
  std::mutex mutex;
  std::function<void()> step;
};

BeforeExitSlot& before_exit() {
  static BeforeExitSlot* slot = new BeforeExitSlot;  // never destroyed, as above
  return *slot;
}

void run_before_exit() {
  BeforeExitSlot& slot = before_exit();
  std::function<void()> step;
  {
    std::lock_guard lock(slot.mutex);
    step = slot.step;
  }
  if (step) step();
}

}  // namespace

void set_before_exit(std::function<void()> step) {
  BeforeExitSlot& slot = before_exit();
  std::lock_guard lock(slot.mutex);
  slot.step = std::move(step);
}

void report_fatal(std::string_view stage, std::string_view message) {
  log::error(kLogTargetLifecycle, "{}", message);
  log::flush();
  config::write_startup_stage(fmt::format("{}: {}", stage, message));
  platform::write_stderr(fmt::format("KaveluneInput: {}\n", message));
}

// The server threads run on while the process ends; running the static destructors under them
// could crash the exit (and change its code), so the process ends without them once the log and
// the error stream are out. What it made under a name goes first: natively it would outlive it.
[[noreturn]] static void end_process(int code) {
  run_before_exit();
  platform::remove_own_named_objects();
  log::flush();
  std::fflush(stderr);
  std::_Exit(code);
}

void fatal_exit(std::string_view stage, std::string_view message) {
  report_fatal(stage, message);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  end_process(1);
}

void stop_on_request() {
  platform::on_stop_request([] {
    log::info(kLogTargetLifecycle, "Stop requested, exiting");
    end_process(0);
  });
}

Receiver<RestartRequest> create_restart_channel() {
  auto [sender, receiver] = make_channel<RestartRequest>();
  SenderSlot& slot = restart_sender();
  std::lock_guard lock(slot.mutex);
  if (!slot.sender) slot.sender.emplace(std::move(sender));
  return std::move(receiver);
}

bool request_restart() {
  SenderSlot& slot = restart_sender();
  std::lock_guard lock(slot.mutex);
  return slot.sender && slot.sender->send(RestartRequest{});
}

Result<void> spawn_service_process(bool restarted) {
  auto program = platform::executable_path();
  if (!program) return fail(program.error());
  std::vector<std::string> args;
  if (restarted) args.emplace_back("--restarted");
  return platform::spawn_detached(*program, args);
}

void serve_restart_requests(Receiver<RestartRequest>& receiver, const Spawner& spawn) {
  for (;;) {
    if (!receiver.recv()) {
      // Cannot happen while the slot holds its sender; never spin if it does.
      for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    log::info(kLogTargetLifecycle, "Restart requested, relaunching service...");
    if (auto started = spawn(true); !started) {
      log::error(kLogTargetLifecycle, "Failed to relaunch: {}", started.error().message);
      continue;
    }
    log::info(kLogTargetLifecycle, "Relaunched service");
    return;
  }
}

void wait_for_restart(Receiver<RestartRequest> receiver) {
  serve_restart_requests(receiver, [](bool restarted) {
    run_before_exit();
    return spawn_service_process(restarted);
  });
  end_process(0);
}

}  // namespace kavelune::service
