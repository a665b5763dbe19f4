#include "kavelune/platform/message_pipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "kavelune/platform/posix/own_names.h"
#include "kavelune/platform/posix/runtime_names.h"

namespace kavelune::platform {

// The bytes of a message read in parts wait here: a SOCK_SEQPACKET read shorter than the message
// would throw the rest away, where a message-mode pipe keeps it for the next read.
struct MessagePipe::State {
  int fd = -1;
  uint32_t peer_pid = 0;
  bool stream = false;
  std::vector<uint8_t> pending;
  size_t offset = 0;

  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

struct PipeListener::State {
  int fd = -1;
  bool stream = false;
  uint64_t path = 0;  // the socket file's entry among the process's own names
  std::atomic<bool> closed{false};

  ~State() {
    if (fd >= 0) ::close(fd);
    posix::release_own_name(path);
  }
};

namespace {

constexpr size_t kKeptBuffer = 65536;

std::string errno_text(int error) { return fmt::format("{} (errno {})", std::strerror(error), error); }

bool peer_credentials(int fd, ucred& cred) {
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred;
}

int socket_type(PipeMode mode) { return mode == PipeMode::byte_stream ? SOCK_STREAM : SOCK_SEQPACKET; }

Result<PipeRead> read_stream(int fd, std::span<uint8_t> out) {
  ssize_t n;
  do {
    n = ::recv(fd, out.data(), out.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail("{}", errno_text(errno));
  if (n == 0 && !out.empty()) return fail("the pipe was closed");
  return PipeRead{static_cast<size_t>(n), false};
}

Result<void> write_stream(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("{}", errno_text(errno));
    }
    if (n == 0) return fail("the pipe was closed");
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return {};
}

Result<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return fail("pipe path too long: {}", path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

// Blocks until a message arrives and tells its whole size without taking it.
Result<size_t> next_message_size(int fd) {
  ssize_t length;
  do {
    length = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
  } while (length < 0 && errno == EINTR);
  if (length < 0) return fail("{}", errno_text(errno));
  if (length == 0) return fail("the pipe was closed");  // our messages are never empty
  return static_cast<size_t>(length);
}

}  // namespace

MessagePipe::MessagePipe() = default;
MessagePipe::MessagePipe(std::unique_ptr<State> state) : state_(std::move(state)) {}
MessagePipe::MessagePipe(MessagePipe&&) noexcept = default;
MessagePipe& MessagePipe::operator=(MessagePipe&&) noexcept = default;
MessagePipe::~MessagePipe() = default;

Result<PipeRead> MessagePipe::read(std::span<uint8_t> out) {
  if (!state_) return fail("the pipe is not open");
  State& s = *state_;
  if (s.stream) return read_stream(s.fd, out);
  if (s.offset >= s.pending.size()) {
    const auto length = next_message_size(s.fd);
    if (!length) return fail(length.error());
    if (*length <= out.size()) {
      const ssize_t n = ::recv(s.fd, out.data(), out.size(), 0);
      if (n < 0) return fail("{}", errno_text(errno));
      return PipeRead{static_cast<size_t>(n), false};
    }
    s.pending.resize(*length);
    const ssize_t n = ::recv(s.fd, s.pending.data(), s.pending.size(), 0);
    if (n < 0) {
      s.pending.clear();
      return fail("{}", errno_text(errno));
    }
    s.pending.resize(static_cast<size_t>(n));
    s.offset = 0;
  }
  const size_t n = std::min(out.size(), s.pending.size() - s.offset);
  std::memcpy(out.data(), s.pending.data() + s.offset, n);
  s.offset += n;
  const bool more = s.offset < s.pending.size();
  if (!more) {
    s.offset = 0;
    s.pending.clear();
    if (s.pending.capacity() > kKeptBuffer) std::vector<uint8_t>().swap(s.pending);
  }
  return PipeRead{n, more};
}

Result<PipeRead> MessagePipe::read_up_to(std::vector<uint8_t>& out, size_t limit) {
  out.clear();
  if (!state_) return fail("the pipe is not open");
  State& s = *state_;
  size_t arrived = s.pending.size() - s.offset;
  if (s.offset >= s.pending.size()) {
    // The kernel knows the next message's real size; a lying header does not enter into it.
    const auto length = next_message_size(s.fd);
    if (!length) return fail(length.error());
    arrived = *length;
  }
  out.resize(std::min(arrived, limit));
  auto got = read(out);
  out.resize(got ? got->bytes : 0);
  return got;
}

Result<bool> MessagePipe::wait_readable(std::chrono::milliseconds timeout) {
  if (!state_) return fail("the pipe is not open");
  if (state_->offset < state_->pending.size()) return true;
  pollfd p{state_->fd, POLLIN, 0};
  int n;
  do {
    n = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return fail("{}", errno_text(errno));
  return n > 0;
}

Result<void> MessagePipe::write(std::span<const uint8_t> message) {
  if (!state_) return fail("the pipe is not open");
  if (state_->stream) return write_stream(state_->fd, message);
  for (int attempt = 0;; ++attempt) {
    const ssize_t n = ::send(state_->fd, message.data(), message.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      if (static_cast<size_t>(n) != message.size()) return fail("short write: {} of {} bytes", n, message.size());
      return {};
    }
    if (errno == EINTR) continue;
    // A message must fit the send buffer whole; widen it once (the system caps it).
    if (errno == EMSGSIZE && attempt == 0) {
      const int wanted = static_cast<int>(std::min<size_t>(message.size() * 2 + 4096, 1 << 30));
      ::setsockopt(state_->fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
      continue;
    }
    return fail("{}", errno_text(errno));
  }
}

void MessagePipe::disconnect() {
  if (state_) ::shutdown(state_->fd, SHUT_RDWR);
}

uint32_t MessagePipe::peer_pid() const { return state_ ? state_->peer_pid : 0; }

// POSIX has no AppContainers or integrity levels: the user is the whole question.
Result<void> MessagePipe::verify_peer_user() const {
  if (!state_) return fail("the pipe is not open");
  ucred cred{};
  if (!peer_credentials(state_->fd, cred)) return fail("cannot read the peer's credentials");
  if (cred.uid != ::geteuid()) return fail("the peer runs as another user (uid {})", cred.uid);
  return {};
}

Result<void> MessagePipe::verify_server_user() const {
  if (!state_) return fail("the pipe is not open");
  ucred cred{};
  if (!peer_credentials(state_->fd, cred) || cred.pid <= 0) return fail("cannot learn which process serves the pipe");
  if (cred.uid != ::geteuid()) return fail("the pipe is served by another user (uid {}, pid {})", cred.uid, cred.pid);
  return {};
}

PipeListener::PipeListener() = default;
PipeListener::PipeListener(PipeListener&&) noexcept = default;
PipeListener& PipeListener::operator=(PipeListener&&) noexcept = default;
PipeListener::~PipeListener() = default;

Result<PipeListener> PipeListener::listen(std::string_view name, const SecurityDescriptor*, PipeMode mode) {
  auto path = posix::socket_path(name);
  if (!path) return fail(path.error());
  auto address = address_of(*path);
  if (!address) return fail(address.error());
  auto state = std::make_shared<State>();
  state->stream = mode == PipeMode::byte_stream;
  state->fd = ::socket(AF_UNIX, socket_type(mode) | SOCK_CLOEXEC, 0);
  if (state->fd < 0) return fail("cannot create socket for {}: {}", name, errno_text(errno));
  if (::bind(state->fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno != EADDRINUSE) return fail("cannot bind {}: {}", path->string(), errno_text(errno));
    // A live server keeps the name; a socket file left by one that died is taken over.
    if (connect_pipe(name, std::chrono::milliseconds(0), mode)) return fail("{} is already served by another process", name);
    ::unlink(path->c_str());
    if (::bind(state->fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
      return fail("cannot bind {}: {}", path->string(), errno_text(errno));
    }
  }
  state->path = posix::remember_own_name(posix::OwnNameKind::file, path->string());
  ::chmod(path->c_str(), 0600);
  if (::listen(state->fd, 128) != 0) return fail("cannot listen on {}: {}", path->string(), errno_text(errno));
  PipeListener listener;
  listener.state_ = std::move(state);
  return listener;
}

std::expected<MessagePipe, PipeAcceptError> PipeListener::accept() {
  if (!state_ || state_->closed) return std::unexpected(PipeAcceptError{.closed = true, .message = "closed"});
  int fd;
  do {
    fd = ::accept4(state_->fd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR && !state_->closed);
  if (state_->closed) {
    if (fd >= 0) ::close(fd);
    return std::unexpected(PipeAcceptError{.closed = true, .message = "closed"});
  }
  if (fd < 0) return std::unexpected(PipeAcceptError{.message = errno_text(errno)});
  auto pipe = std::make_unique<MessagePipe::State>();
  pipe->fd = fd;
  pipe->stream = state_->stream;
  ucred cred{};
  if (!peer_credentials(fd, cred)) return std::unexpected(PipeAcceptError{.message = "cannot read the peer's credentials"});
  if (cred.uid != ::geteuid()) {
    return std::unexpected(PipeAcceptError{.message = fmt::format("refused a peer of another user (uid {})", cred.uid)});
  }
  pipe->peer_pid = cred.pid > 0 ? static_cast<uint32_t>(cred.pid) : 0;
  return MessagePipe(std::move(pipe));
}

void PipeListener::shutdown() {
  if (!state_) return;
  state_->closed = true;
  ::shutdown(state_->fd, SHUT_RDWR);
}

Result<MessagePipe> connect_pipe(std::string_view name, std::chrono::milliseconds timeout, PipeMode mode) {
  auto path = posix::socket_path(name);
  if (!path) return fail(path.error());
  auto address = address_of(*path);
  if (!address) return fail(address.error());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto state = std::make_unique<MessagePipe::State>();
    state->stream = mode == PipeMode::byte_stream;
    state->fd = ::socket(AF_UNIX, socket_type(mode) | SOCK_CLOEXEC, 0);
    if (state->fd < 0) return fail("cannot create socket: {}", errno_text(errno));
    if (::connect(state->fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      ucred cred{};
      if (!peer_credentials(state->fd, cred) || cred.uid != ::geteuid()) {
        return fail("{} is served by another user", name);
      }
      state->peer_pid = static_cast<uint32_t>(cred.pid);
      return MessagePipe(std::move(state));
    }
    const int error = errno;
    // A full backlog is the busy pipe of Windows: wait for a free place.
    if ((error != EAGAIN && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      return fail("cannot connect to {}: {}", name, errno_text(error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace kavelune::platform
