/*
 * Counts the keys now being answered and queues tasks while that count is above zero. The done()
 * that brings it to zero drains the queue under the same mutex, so a hand-off from another thread
 * waits until the older tasks have run.
 */
#include "kavelune/bridge/reply_gate.h"

#include <exception>
#include <utility>

#include "kavelune/base/log.h"

namespace kavelune::bridge {
namespace {

// A hand-off that throws must not take the connection's thread, nor the tasks after it.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log::error("kavelune::bridge", "应答后转交的任务异常: {}", e.what());
  } catch (...) {
    log::error("kavelune::bridge", "应答后转交的任务异常: 未知异常");
  }
}

}  // namespace

void ReplyGate::hand_off(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (answering_ > 0) {
    waiting_.push_back(std::move(task));
    return;
  }
  run_guarded(task);
}

ReplyGate::Answering::Answering(ReplyGate* gate) : gate_(gate) {
  if (!gate_) return;
  std::lock_guard lock(gate_->mutex_);
  ++gate_->answering_;
}

void ReplyGate::Answering::done() {
  // Clearing gate_ first makes the destructor's later call return at once, so each key lowers the
  // count once.
  ReplyGate* gate = std::exchange(gate_, nullptr);
  if (!gate) return;
  std::lock_guard lock(gate->mutex_);
  // With two keys open, the first done() goes from 2 to 1 and leaves the queue alone.
  if (--gate->answering_ > 0) return;
  std::vector<std::function<void()>> tasks = std::exchange(gate->waiting_, {});
  for (const auto& task : tasks) run_guarded(task);
}

}  // namespace kavelune::bridge
