#include "kavelune/bridge/accept_loop.h"

#include <chrono>
#include <exception>

#include "kavelune/base/log.h"
#include "kavelune/platform/window_system.h"

namespace kavelune::bridge {

struct AcceptLoop::State {
  platform::PipeListener listener;
  AcceptLoopOptions options;
  OnClient on_client;
};

namespace {

void run_accept_loop(const std::shared_ptr<AcceptLoop::State>& state) {
  const AcceptLoopOptions& o = state->options;
  if (!o.thread_name.empty()) platform::set_thread_name(o.thread_name);
  for (;;) {
    auto accepted = state->listener.accept();
    if (!accepted) {
      if (accepted.error().closed) return;
      if (accepted.error().instance_failed) {
        log::error(o.log_target, "CreateNamedPipe{} failed: {}", o.pipe_label, accepted.error().message);
        // The next instance would most likely fail the same way at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } else {
        // POSIX refuses a peer of another user here.
        log::warn(o.log_target, "ConnectNamedPipe{} failed: {}", o.pipe_label, accepted.error().message);
      }
      continue;
    }
    try {
      state->on_client(std::make_shared<platform::MessagePipe>(std::move(*accepted)));
    } catch (const std::exception& e) {
      log::error(o.log_target, "{}: a client could not be served: {}",
                 o.thread_name.empty() ? o.log_target : o.thread_name, e.what());
    }
  }
}

}  // namespace

AcceptLoop::AcceptLoop(platform::PipeListener listener, AcceptLoopOptions options, OnClient on_client)
    : state_(std::make_shared<State>(State{std::move(listener), std::move(options), std::move(on_client)})) {
  thread_ = std::thread([state = state_] { run_accept_loop(state); });
}

AcceptLoop::~AcceptLoop() { stop(); }

void AcceptLoop::stop() {
  if (!thread_.joinable()) return;
  state_->listener.shutdown();
  thread_.join();
}

}  // namespace kavelune::bridge
