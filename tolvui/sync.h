// tolvui/sync.h: the one way other threads talk to the UI thread. A send queues the message
// and wakes the UI thread, whose frame hook drains the queue; a message sent before the UI
// side registered its wake function leaves `pending` set, so it is not lost.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "kavelune/base/channel.h"
#include "tolvui/fatal.h"

namespace tolvui {

class UiWaker {
 public:
  // Registers the wake function; answers whether a message arrived before it (and clears
  // that), so the UI side runs a pass at once.
  bool set_wake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
    return pending_.exchange(false);
  }
  void wake() {
    std::lock_guard lock(mutex_);
    if (wake_) {
      wake_();
    } else {
      pending_ = true;
    }
  }
  bool pending() const { return pending_; }

 private:
  std::mutex mutex_;
  std::function<void()> wake_;
  std::atomic<bool> pending_{false};
};

template <typename T>
class UiSender {
 public:
  UiSender(kavelune::Sender<T> sender, std::shared_ptr<UiWaker> waker)
      : sender_(std::move(sender)), waker_(std::move(waker)) {}

  // Hands the message back when the UI side is gone; nothing is woken then.
  std::optional<T> send(T message) const {
    std::optional<T> kept(std::move(message));
    if (!sender_.send_or_return(*kept)) return kept;
    waker_->wake();
    return std::nullopt;
  }

 private:
  kavelune::Sender<T> sender_;
  std::shared_ptr<UiWaker> waker_;
};

template <typename T>
struct UiChannel {
  UiSender<T> sender;
  kavelune::Receiver<T> receiver;
  std::shared_ptr<UiWaker> waker;
};

template <typename T>
UiChannel<T> make_ui_channel() {
  auto [tx, rx] = kavelune::make_channel<T>();
  auto waker = std::make_shared<UiWaker>();
  return {UiSender<T>(std::move(tx), waker), std::move(rx), waker};
}

}  // namespace tolvui
