/*
 * Keeps the registered push clients and gives each accepted connection a thread that does the
 * handshake and then writes that client's queued messages. Delivering calls copy a message into
 * the client's channel under `clients_mutex_` and do no pipe writes, so a slow reader holds up its
 * own writer and not the sender. A counter shared with the writer bounds the backlog. A connection
 * is registered first, then gets the connected hook, then enters its write loop; the hook runs
 * with `hook_mutex_` held but `clients_mutex_` free, so it can deliver.
 */
#include "kavelune/bridge/push.h"

#include <exception>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/security.h"

namespace kavelune::bridge {
namespace {

constexpr std::string_view kTargetPush = "kavelune::bridge::push";

}  // namespace

// The bound comes from the counter, not from the channel. With a limit of 4, four unread messages
// are accepted; the fifth call finds 4 >= 4, drops the client and discards its own message too.
bool PushRegistry::queue_locked(std::vector<Client>::iterator client, ByteView message) {
  if (client->queued->load() >= queue_limit_) {
    log::warn(kTargetPush, "Push client 0x{:016X} 有 {} 条消息未读，断开", client->token, client->queued->load());
    // Dropping the sender alone would not reach a writer held up inside `write`, because it looks
    // at the channel again only after that call returns.
    client->pipe->disconnect();
    clients_.erase(client);
    return false;
  }
  // Counted before sending: the writer may take the message and subtract at once, and an unsigned
  // counter at 0 would wrap to a huge value that looks like a full queue.
  client->queued->fetch_add(1);
  // No writer will subtract for a message the channel refused, so the count is taken back here.
  if (!client->sender.send(Bytes(message.begin(), message.end()))) client->queued->fetch_sub(1);
  return true;
}

bool PushRegistry::send_to(uint64_t token, ByteView message) {
  std::lock_guard lock(clients_mutex_);
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->token == token) {
      queue_locked(it, message);
      return true;
    }
  }
  return false;
}

void PushRegistry::broadcast(ByteView message) {
  std::lock_guard lock(clients_mutex_);
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (queue_locked(it, message)) ++it;
  }
}

// The message is built before the limit is tested, so `build` also runs for a client that is then
// dropped.
void PushRegistry::send_each(const std::function<Bytes(uint64_t token)>& build) {
  std::lock_guard lock(clients_mutex_);
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (queue_locked(it, build(it->token))) ++it;
  }
}

// Holds the lock from the lookup through the queueing, so the matched client cannot be
// unregistered in between. Having no clients at all returns false without a warning; clients
// without a match are logged.
bool push_commit(PushRegistry& registry, ByteView message) {
  std::lock_guard lock(registry.clients_mutex_);
  if (registry.clients_.empty()) return false;
  const uint64_t active = registry.active_token();
  // 0 stands for no focused client, so a client registered with token 0 is not matched here.
  if (active != 0) {
    for (auto it = registry.clients_.begin(); it != registry.clients_.end(); ++it) {
      if (it->token == active) {
        return registry.queue_locked(it, message);
      }
    }
  }
  log::warn(kTargetPush, "push_commit: 无匹配活动客户端 (active=0x{:016X}, clients={})，跳过以防多发", active,
            registry.clients_.size());
  return false;
}

size_t PushRegistry::client_count() {
  std::lock_guard lock(clients_mutex_);
  return clients_.size();
}

// The counter is shared by the registry, which adds, and the writer, which subtracts. Any earlier
// client with the same token is replaced under the same lock, so lookups by token find at most
// one.
PushRegistry::Registered PushRegistry::register_client(uint64_t token, std::shared_ptr<platform::MessagePipe> pipe) {
  auto [sender, receiver] = make_channel<Bytes>();
  auto queued = std::make_shared<std::atomic<size_t>>(0);
  std::lock_guard lock(clients_mutex_);
  // Dropping an old sender ends that connection's writer.
  std::erase_if(clients_, [&](const Client& c) { return c.token == token; });
  // Numbers are not reused, so an old writer's `unregister` cannot hit the client that replaced it
  // under the same token.
  const uint64_t registration = next_registration_++;
  clients_.push_back(Client{registration, token, std::move(sender), false, queued, std::move(pipe)});
  return Registered{registration, std::move(receiver), std::move(queued)};
}

// Without a hook it leaves `hook_ran` false, which is how `set_connected_hook` later finds this
// client. If the registration has been replaced or dropped meanwhile, nothing matches and the hook
// is not run.
void PushRegistry::run_hook_for(uint64_t registration, uint64_t token) {
  std::lock_guard hook_lock(hook_mutex_);
  if (!hook_) {
    log::warn(kTargetPush,
              "Push client 0x{:016X} 握手完成时 connected_hook 尚未注册，待 hook 注册时补跑（服务启动期竞态；"
              "曾致 SearchHost 永久停留本地渲染）",
              token);
    return;
  }
  bool run = false;
  {
    // Released before the hook is called: a hook that delivers takes this mutex itself and would
    // deadlock.
    std::lock_guard lock(clients_mutex_);
    for (Client& c : clients_) {
      if (c.registration == registration) {
        run = !c.hook_ran;
        c.hook_ran = true;
        break;
      }
    }
  }
  if (run) hook_(token);
}

void PushRegistry::set_connected_hook(ConnectedHook hook) {
  std::lock_guard hook_lock(hook_mutex_);
  hook_ = std::move(hook);
  // The tokens are copied out so that the hooks run after `clients_mutex_` is released. Marking
  // `hook_ran` under the lock makes a later `run_hook_for` for the same registration do nothing.
  std::vector<uint64_t> pending;
  {
    std::lock_guard lock(clients_mutex_);
    for (Client& c : clients_) {
      if (!c.hook_ran) {
        c.hook_ran = true;
        pending.push_back(c.token);
      }
    }
  }
  if (pending.empty()) return;
  log::info(kTargetPush, "connected_hook 注册：补跑 {} 个早于注册完成握手的 push 客户端", pending.size());
  for (uint64_t token : pending) hook_(token);
}

void PushRegistry::unregister(uint64_t registration) {
  std::lock_guard lock(clients_mutex_);
  std::erase_if(clients_, [&](const Client& c) { return c.registration == registration; });
}

struct PushServer::State {
  std::string pipe_name;
  std::shared_ptr<PushRegistry> registry;
  PushServerOptions options;
};

namespace {

// Runs on the connection's own thread and lasts as long as the connection. Up to registration a
// failure just disconnects; afterwards the client must also be unregistered.
void handshake_and_write(std::shared_ptr<platform::MessagePipe> pipe, std::shared_ptr<PushRegistry> registry,
                         PushServerOptions options) {
  const Bytes ready = encode_bare(reply::kServiceReady);
  if (!pipe->write(ready)) {
    log::warn(kTargetPush, "Failed to send SERVICE_READY to push client");
    pipe->disconnect();
    return;
  }
  log::debug(kTargetPush, "Sent SERVICE_READY to push client");

  // A client that never sends its token would hold this thread for ever.
  uint8_t block[8];
  const auto waited = pipe->wait_readable(options.token_timeout);
  const auto read = waited && *waited ? pipe->read(block) : Result<platform::PipeRead>(fail("no token in time"));
  // The token must be one message of exactly 8 bytes; `more` catches a longer one whose first 8
  // bytes filled the block.
  if (!read || read->bytes != 8 || read->more) {
    log::warn(kTargetPush, "Failed to read push client token");
    pipe->disconnect();
    return;
  }
  const uint64_t token = field_at<uint64_t>(ByteView(block, 8), 0);
  log::debug(kTargetPush, "Push client token: 0x{:016X}", token);
  // The upper half of the token names the client's process: 0x0000123400000001 claims pid 0x1234.
  // The comparison is skipped when either side is 0, so a token such as 0x1234 passes without one.
  const auto claimed = static_cast<uint32_t>(token >> 32);
  if (claimed != 0 && pipe->peer_pid() != 0 && claimed != pipe->peer_pid()) {
    log::warn(kTargetPush, "Push client token 0x{:016X} 的 pid={} 与管道客户端 pid={} 不符，拒绝", token, claimed,
              pipe->peer_pid());
    pipe->disconnect();
    return;
  }

  auto registered = registry->register_client(token, pipe);
  // Runs before the write loop, so what the hook sends waits in the channel until the loop below
  // starts.
  registry->run_hook_for(registered.registration, token);

  while (auto message = registered.receiver.recv()) {
    const auto written = pipe->write(*message);
    // Subtracted after the write, so a message the client has not yet taken still counts towards
    // the limit.
    registered.queued->fetch_sub(1);
    if (!written) {
      log::debug(kTargetPush, "Push client 0x{:016X} write failed, removing", token);
      break;
    }
  }
  // Reached after a failed write and also when the registry dropped the sender. In the second case
  // the entry is already gone and `unregister` finds nothing.
  pipe->disconnect();
  registry->unregister(registered.registration);
  log::debug(kTargetPush, "Push client 0x{:016X} disconnected", token);
}

void serve_accepted_push(const std::shared_ptr<PushServer::State>& state, std::shared_ptr<platform::MessagePipe> pipe) {
  log::debug(kTargetPush, "Push client connected to push pipe");
  try {
    // `pipe` is copied into the thread, not moved, because the outer handler still needs it to
    // close the connection when the thread cannot be started.
    start_detached_thread([pipe, registry = state->registry, options = state->options] {
      // A failure here ends this client only.
      try {
        handshake_and_write(pipe, registry, options);
      } catch (const std::exception& e) {
        log::error(kTargetPush, "push 客户端线程异常，关闭该连接: {}", e.what());
        pipe->disconnect();
      }
    });
  } catch (const std::exception& e) {
    log::error(kTargetPush, "spawn push-handshake 线程失败: {}；关闭该连接", e.what());
    pipe->disconnect();
  }
}

}  // namespace

// `state_` is declared before `loop_` and so is set first; the callback copies the member because
// the parameter has been moved from by then.
PushServer::PushServer(std::shared_ptr<State> state, platform::PipeListener listener)
    : state_(std::move(state)),
      loop_(std::move(listener), AcceptLoopOptions{kTargetPush, " (push)", ""},
            [state = state_](auto pipe) { serve_accepted_push(state, std::move(pipe)); }) {}

PushServer::~PushServer() = default;

void PushServer::stop() { loop_.stop(); }

Result<std::unique_ptr<PushServer>> start_push_server(std::string pipe_name, std::shared_ptr<PushRegistry> registry,
                                                      PushServerOptions options) {
  if (pipe_name.find('\0') != std::string::npos) {
    log::error(kTargetPush, "Invalid push pipe name: {}", pipe_name);
    return fail("Invalid push pipe name: {}", pipe_name);
  }
  log::info(kTargetPush, "Push server starting on {}", pipe_name);
  const auto descriptor = pipe_security_descriptor();
  // The pointer refers to the local `descriptor`, so it is good only until this function returns.
  auto listener = platform::PipeListener::listen(pipe_name, descriptor ? &*descriptor : nullptr);
  if (!listener) return fail("CreateNamedPipe (push) failed: {}", listener.error().message);
  auto state =
      std::make_shared<PushServer::State>(PushServer::State{std::move(pipe_name), std::move(registry), options});
  try {
    return std::make_unique<PushServer>(std::move(state), std::move(*listener));
  } catch (const std::exception& e) {
    return fail("cannot start the push-server thread: {}", e.what());
  }
}

}  // namespace kavelune::bridge
