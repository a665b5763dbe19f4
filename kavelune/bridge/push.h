// kavelune/bridge/push.h: the push pipe, on which the service speaks first: each text-service
// module connects, gets SERVICE_READY, sends its 8-byte token and from then on only reads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kavelune/base/channel.h"
#include "kavelune/base/result.h"
#include "kavelune/bridge/accept_loop.h"
#include "kavelune/bridge/protocol.h"
#include "kavelune/platform/message_pipe.h"

namespace kavelune::bridge {

// The service core's reaction to a newly registered client. It may deliver, but must not
// install a hook.
using ConnectedHook = std::function<void(uint64_t token)>;

// A client that stops reading is dropped once this many messages wait for it.
inline constexpr size_t kPushQueueLimit = 1024;

class PushRegistry {
 public:
  explicit PushRegistry(size_t queue_limit = kPushQueueLimit) : queue_limit_(queue_limit) {}

  // Queues a copy for the first client registered with `token`; true when there is one.
  bool send_to(uint64_t token, ByteView message);
  void broadcast(ByteView message);
  // Queues for every client the message `build` makes for its token, all under the registry's
  // lock: `build` may take other locks but must not call back into this registry.
  void send_each(const std::function<Bytes(uint64_t token)>& build);
  // Installs the hook and runs it for every registration that has not had it yet.
  void set_connected_hook(ConnectedHook hook);

  // The token of the client whose application reported focus last; 0 for none.
  void set_active_token(uint64_t token) { active_token_.store(token); }
  uint64_t active_token() const { return active_token_.load(); }

  size_t client_count();

  // The push server's side: one registration per handshake. `registration` identifies it for
  // `unregister`, so a token that registers again is never removed by its old writer.
  struct Registered {
    uint64_t registration = 0;
    Receiver<Bytes> receiver;
    std::shared_ptr<std::atomic<size_t>> queued;
  };
  Registered register_client(uint64_t token, std::shared_ptr<platform::MessagePipe> pipe);
  // Runs the hook for this registration unless it already ran.
  void run_hook_for(uint64_t registration, uint64_t token);
  void unregister(uint64_t registration);

 private:
  friend bool push_commit(PushRegistry& registry, ByteView message);

  struct Client {
    uint64_t registration = 0;
    uint64_t token = 0;
    Sender<Bytes> sender;
    bool hook_ran = false;
    std::shared_ptr<std::atomic<size_t>> queued;
    std::shared_ptr<platform::MessagePipe> pipe;
  };
  // Under `clients_mutex_`. False when the client was dropped for a full queue.
  bool queue_locked(std::vector<Client>::iterator client, ByteView message);

  const size_t queue_limit_;
  std::atomic<uint64_t> active_token_{0};
  std::mutex hook_mutex_;  // taken before clients_mutex_
  ConnectedHook hook_;
  std::mutex clients_mutex_;
  std::vector<Client> clients_;
  uint64_t next_registration_ = 1;
};

// Delivers to the client of the focused application only: with no registered client holding the
// active token the message is dropped, so a commit never lands in another application. True
// when that client took it.
bool push_commit(PushRegistry& registry, ByteView message);

struct PushServerOptions {
  // How long a new connection may take to send its token.
  std::chrono::milliseconds token_timeout = std::chrono::seconds(5);
};

class PushServer {
 public:
  struct State;
  PushServer(std::shared_ptr<State> state, platform::PipeListener listener);
  ~PushServer();  // stops accepting; connected clients stay served
  void stop();

 private:
  std::shared_ptr<State> state_;
  AcceptLoop loop_;
};

// Logs "Push server starting on {}" and starts the accept thread. Fails when the name is
// unusable or already served by another process.
Result<std::unique_ptr<PushServer>> start_push_server(std::string pipe_name, std::shared_ptr<PushRegistry> registry,
                                                      PushServerOptions options = {});

}  // namespace kavelune::bridge
