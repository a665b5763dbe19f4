// kavelune/platform/message_pipe.h: local pipes between processes of one user, in message mode
// (whole messages) or byte-stream mode (one stream of bytes, framed by the caller).
// Windows: named pipes of message or byte type. POSIX: SOCK_SEQPACKET or SOCK_STREAM Unix-domain
// sockets in the user's runtime folder (mode 0700), named after the last component of the pipe name.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/platform/object_security.h"

namespace kavelune::platform {

enum class PipeMode { message, byte_stream };

// One read: `bytes` arrived; `more` tells that the message holds further bytes, which stay in the
// pipe and start the next read (a message read in parts is never lost or merged with the next).
struct PipeRead {
  size_t bytes = 0;
  bool more = false;
};

// One connected end of a pipe. Reads and writes come from one thread at a time; `disconnect`
// may be called from any thread, also while another is blocked in a read or write, which then
// fails. The connection is closed when the object is destroyed.
class MessagePipe {
 public:
  struct State;

  MessagePipe();
  explicit MessagePipe(std::unique_ptr<State> state);
  MessagePipe(MessagePipe&&) noexcept;
  MessagePipe& operator=(MessagePipe&&) noexcept;
  ~MessagePipe();

  bool is_open() const { return state_ != nullptr; }

  // Reads at most `out.size()` bytes of the current message (byte-stream mode: of what has
  // arrived, `more` always false), blocking until something arrives. The end of the connection
  // is an error.
  Result<PipeRead> read(std::span<uint8_t> out);
  // The same into `out`, resized to the bytes that arrived (at most `limit`): a peer that only
  // announces a long message costs no memory. Its capacity is left as it is.
  Result<PipeRead> read_up_to(std::vector<uint8_t>& out, size_t limit);
  // True once a message (or the end) is waiting; false when `timeout` passed first.
  Result<bool> wait_readable(std::chrono::milliseconds timeout);
  // The whole message in one write (byte-stream mode: every byte, in as many writes as it takes).
  Result<void> write(std::span<const uint8_t> message);
  void disconnect();

  // The other end's process id; 0 when it cannot be queried.
  uint32_t peer_pid() const;

  // Server end only: fails, naming the reason, unless the client runs as this process's user,
  // outside an AppContainer, at medium integrity or above. Windows reads the client's own token
  // by impersonating it (a process id could have been reused); POSIX compares the peer's uid.
  Result<void> verify_peer_user() const;

  // Client end only: fails, naming the reason, unless the process serving the pipe runs as this
  // process's user. Windows learns the server's process id from the pipe and compares the user of
  // that process's token; POSIX compares the peer's uid. A name alone proves nothing: under Wine
  // any process may create an instance of a pipe that another already serves.
  Result<void> verify_server_user() const;

 private:
  std::unique_ptr<State> state_;
};

// Reads one whole message of at most `limit` bytes (a longer one is an error and is drained).
Result<std::vector<uint8_t>> read_message(MessagePipe& pipe, size_t limit);

struct PipeAcceptError {
  bool instance_failed = false;  // a new instance could not be made (else the wait for a client failed)
  bool closed = false;           // the listener was shut down
  std::string message;
};

// The server side of one pipe name. `listen` takes the name for this process: it fails when
// another process already serves it, so a name cannot be squatted before the service starts.
class PipeListener {
 public:
  struct State;

  // `security` (may be null) is applied to every instance; on POSIX the runtime folder and the
  // peer check keep other users out whatever it holds.
  static Result<PipeListener> listen(std::string_view name, const SecurityDescriptor* security,
                                     PipeMode mode = PipeMode::message);

  PipeListener();
  PipeListener(PipeListener&&) noexcept;
  PipeListener& operator=(PipeListener&&) noexcept;
  ~PipeListener();

  // Blocks for the next client. On POSIX a peer of another user is refused here.
  std::expected<MessagePipe, PipeAcceptError> accept();
  // Ends a blocked or later `accept` with `closed`; safe from any thread.
  void shutdown();

 private:
  std::shared_ptr<State> state_;
};

// The client side: opens the named pipe in `mode`, waiting up to `timeout` for a free instance.
Result<MessagePipe> connect_pipe(std::string_view name, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                 PipeMode mode = PipeMode::message);

}  // namespace kavelune::platform
