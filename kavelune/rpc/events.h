// kavelune/rpc/events.h: the events pipe: every connected client hears, in order, each event
// published after it connected.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/platform/message_pipe.h"
#include "kavelune/rpc/host.h"

namespace kavelune::rpc {

struct EventHubLimits {
  size_t max_clients = 32;
  // A client whose unsent frames pass this is dropped (its pipe closed, its entry removed), so a
  // client that stops reading costs at most this much memory.
  size_t max_queued_bytes = 4u * 1024 * 1024;
};

// The frame of one event: {"event":..,"data":..} in that order behind its length; fails when
// the data holds a text that is not UTF-8.
Result<std::string> encode_event_frame(std::string_view event, const nlohmann::json& data);

class EventHub final : public EventsHub, public std::enable_shared_from_this<EventHub> {
 public:
  struct Client;

  explicit EventHub(EventHubLimits limits = {}) : limits_(limits) {}
  ~EventHub() override;

  // Encodes once and queues a copy for every client; never waits for one.
  void publish(std::string_view event, const nlohmann::json& data) override;

  // Registers the client and starts its "rpc-events-writer" thread; fails when the hub is full
  // or the thread cannot start (the pipe is then closed).
  Result<void> add_client(std::shared_ptr<platform::MessagePipe> pipe);

  size_t client_count() const;
  // Frames queued and not yet written, over all clients.
  size_t queued_bytes() const;

 private:
  friend struct Client;
  void remove(const Client* client);

  EventHubLimits limits_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Client>> clients_;
};

class SettingsServer;

// Logs "Invalid events pipe name: " for a name with a NUL byte. Accepts clients of this user
// (others are refused and logged) and hands them to `hub`.
Result<std::unique_ptr<SettingsServer>> start_events_server(std::string pipe_name, std::shared_ptr<EventHub> hub);

}  // namespace kavelune::rpc
