// kavelune/base/channel.h
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kavelune {

// An unbounded multi-producer, single-consumer channel. Senders are copied freely; when the
// last one is gone the receiver drains what is queued and then sees the end. When the receiver
// is gone, `send` reports it so that producers can stop.
namespace channel_detail {

template <typename T>
struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {
    std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
  }
  Sender(const Sender& other) : Sender(other.shared_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(shared_, other.shared_);
    return *this;
  }
  ~Sender() {
    if (!shared_) return;
    bool last;
    {
      std::lock_guard lock(shared_->mutex);
      last = --shared_->senders == 0;
    }
    if (last) shared_->ready.notify_all();
  }

  // False when the receiver is gone; `value` is left with the caller then.
  bool send_or_return(T& value) const {
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive) return false;
      shared_->queue.push_back(std::move(value));
    }
    shared_->ready.notify_one();
    return true;
  }

  // False when the receiver is gone; the value is dropped then.
  bool send(T value) const { return send_or_return(value); }


 private:
  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->receiver_alive = false;
    shared_->queue.clear();
  }

  // Blocks for the next value; nothing once every sender is gone and the queue is empty.
  std::optional<T> recv() {
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return pop(lock);
  }

  // Like recv, but gives up after `timeout`; `disconnected` tells a time-out from the end.
  template <typename Rep, typename Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout, bool* disconnected = nullptr) {
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait_for(lock, timeout, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    if (disconnected) *disconnected = shared_->queue.empty() && shared_->senders == 0;
    return pop(lock);
  }

  std::optional<T> try_recv() {
    std::unique_lock lock(shared_->mutex);
    return pop(lock);
  }

  bool disconnected() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->senders == 0 && shared_->queue.empty();
  }

 private:
  std::optional<T> pop(std::unique_lock<std::mutex>&) {
    if (shared_->queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(shared_->queue.front()));
    shared_->queue.pop_front();
    return value;
  }

  std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto shared = std::make_shared<channel_detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace kavelune
