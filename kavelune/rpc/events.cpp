#include "kavelune/rpc/events.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

#include <nlohmann/json.hpp>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/platform/thread_priority.h"
#include "kavelune/platform/window_system.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/settings_server.h"

namespace kavelune::rpc {
namespace {
constexpr std::string_view kTargetEvents = "kavelune::rpc::events";
}

struct EventHub::Client {
  std::shared_ptr<platform::MessagePipe> pipe;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::shared_ptr<const std::string>> frames;
  size_t bytes = 0;
  bool closed = false;

  enum class Offer { queued, gone, overflowed };
  // A client over its limit is closed.
  Offer offer(const std::shared_ptr<const std::string>& frame, size_t limit) {
    {
      std::lock_guard lock(mutex);
      if (closed) return Offer::gone;
      if (bytes + frame->size() > limit) {
        closed = true;
        frames.clear();
        bytes = 0;
      } else {
        frames.push_back(frame);
        bytes += frame->size();
        ready.notify_one();
        return Offer::queued;
      }
    }
    ready.notify_one();
    pipe->disconnect();  // a writer stuck in a write to a client that stopped reading wakes
    return Offer::overflowed;
  }

  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
      frames.clear();
      bytes = 0;
    }
    ready.notify_one();
  }

  // The writer's loop; returns when the client is closed or a write fails.
  void write_all() {
    for (;;) {
      std::shared_ptr<const std::string> frame;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return closed || !frames.empty(); });
        if (closed) return;
        frame = std::move(frames.front());
        frames.pop_front();
        bytes -= frame->size();
      }
      if (!pipe->write(std::span(reinterpret_cast<const uint8_t*>(frame->data()), frame->size()))) return;
    }
  }
};

Result<std::string> encode_event_frame(std::string_view event, const nlohmann::json& data) {
  try {
    return encode_frame(fmt::format("{{\"event\":{},\"data\":{}}}", nlohmann::json(std::string(event)).dump(), data.dump()));
  } catch (const std::exception& e) {
    return fail("{}", e.what());
  }
}

EventHub::~EventHub() {
  for (const auto& client : clients_) {
    client->close();
    client->pipe->disconnect();
  }
}

void EventHub::publish(std::string_view event, const nlohmann::json& data) {
  auto encoded = encode_event_frame(event, data);
  if (!encoded) {
    log::warn(kTargetEvents, "事件编码失败 {}: {}", event, encoded.error().message);
    return;
  }
  const auto frame = std::make_shared<const std::string>(std::move(*encoded));
  size_t overflowed = 0;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(clients_, [&](const std::shared_ptr<Client>& client) {
      const Client::Offer offered = client->offer(frame, limits_.max_queued_bytes);
      if (offered == Client::Offer::overflowed) ++overflowed;
      return offered != Client::Offer::queued;
    });
  }
  if (overflowed > 0) {
    log::warn(kTargetEvents, "{} 个事件客户端未读取，积压超过 {} 字节，已断开", overflowed, limits_.max_queued_bytes);
  }
}

Result<void> EventHub::add_client(std::shared_ptr<platform::MessagePipe> pipe) {
  auto client = std::make_shared<Client>();
  client->pipe = std::move(pipe);
  {
    std::lock_guard lock(mutex_);
    if (clients_.size() >= limits_.max_clients) {
      client->pipe->disconnect();
      return fail("the events pipe already has {} clients", limits_.max_clients);
    }
    clients_.push_back(client);
  }
  std::weak_ptr<EventHub> hub = weak_from_this();
  try {
    start_detached_thread([client, hub] {
      platform::set_thread_name("rpc-events-writer");
      // Events may arrive late while keys are typed, never the other way round.
      if (auto lowered = platform::lower_current_thread_priority(); !lowered) {
        log::debug(kTargetEvents, "events writer keeps its priority: {}", lowered.error().message);
      }
      client->write_all();
      client->close();
      client->pipe->disconnect();
      if (auto h = hub.lock()) h->remove(client.get());
    });
  } catch (const std::exception& e) {
    remove(client.get());
    client->pipe->disconnect();
    return fail("cannot start an events writer: {}", e.what());
  }
  return {};
}

void EventHub::remove(const Client* client) {
  std::lock_guard lock(mutex_);
  std::erase_if(clients_, [&](const std::shared_ptr<Client>& c) { return c.get() == client; });
}

size_t EventHub::client_count() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

size_t EventHub::queued_bytes() const {
  std::lock_guard lock(mutex_);
  size_t total = 0;
  for (const auto& client : clients_) {
    std::lock_guard client_lock(client->mutex);
    total += client->bytes;
  }
  return total;
}

Result<std::unique_ptr<SettingsServer>> start_events_server(std::string pipe_name, std::shared_ptr<EventHub> hub) {
  if (pipe_name.find('\0') != std::string::npos) {
    log::error(kTargetEvents, "Invalid events pipe name: {}", "the name holds a NUL byte");
    return fail("Invalid events pipe name: the name holds a NUL byte");
  }
  return start_settings_server(pipe_name, "rpc-events-server", [hub](std::shared_ptr<platform::MessagePipe> pipe) {
    if (auto verified = pipe->verify_peer_user(); !verified) {
      log::warn(kTargetEvents, "事件管道拒绝客户端: {}", verified.error().message);
      pipe->disconnect();
      return;
    }
    if (auto added = hub->add_client(std::move(pipe)); !added) log::warn(kTargetEvents, "事件管道拒绝客户端: {}", added.error().message);
  });
}

}  // namespace kavelune::rpc
