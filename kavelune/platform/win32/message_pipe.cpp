#include "kavelune/platform/message_pipe.h"

#include <windows.h>

#include <atomic>
#include <thread>

#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/security_attributes.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

struct MessagePipe::State {
  win32::OwnedHandle handle;
  uint32_t peer_pid = 0;
  bool server = false;
  bool stream = false;

  ~State() {
    if (server && handle) DisconnectNamedPipe(handle.get());
  }
};

struct PipeListener::State {
  std::wstring name;
  SecurityDescriptor security;
  bool stream = false;
  win32::OwnedHandle pending;  // the next instance, made before a client is handed out
  std::atomic<bool> closed{false};
  std::atomic<bool> waiting{false};  // inside accept, where shutdown has to wake it

  // Remote clients are refused: the pipes serve this machine's text-service modules only.
  win32::OwnedHandle create_instance(bool first) {
    win32::SecurityAttributes attributes(&security);
    const DWORD type = stream ? PIPE_TYPE_BYTE | PIPE_READMODE_BYTE : PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE;
    return win32::OwnedHandle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        type | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, attributes.get()));
  }
};

MessagePipe::MessagePipe() = default;
MessagePipe::MessagePipe(std::unique_ptr<State> state) : state_(std::move(state)) {}
MessagePipe::MessagePipe(MessagePipe&&) noexcept = default;
MessagePipe& MessagePipe::operator=(MessagePipe&&) noexcept = default;
MessagePipe::~MessagePipe() = default;

Result<PipeRead> MessagePipe::read(std::span<uint8_t> out) {
  if (!state_) return fail("the pipe is not open");
  DWORD got = 0;
  if (ReadFile(state_->handle.get(), out.data(), static_cast<DWORD>(out.size()), &got, nullptr)) {
    return PipeRead{got, false};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_MORE_DATA) return PipeRead{got, true};
  return fail("{}", win32::error_text(error));
}

Result<PipeRead> MessagePipe::read_up_to(std::vector<uint8_t>& out, size_t limit) {
  out.clear();
  if (!state_) return fail("the pipe is not open");
  // A message's size is known only once it arrives: read a small first part (a connection that
  // waits holds no more), then as much as the pipe says is left of it.
  constexpr size_t kFirstPart = 4096;
  out.resize(std::min(limit, kFirstPart));
  auto got = read(out);
  size_t filled = got ? got->bytes : 0;
  while (got && got->more && filled < limit) {
    DWORD left = 0;
    // Without an answer, double: the bytes are there, as the last read said.
    if (!PeekNamedPipe(state_->handle.get(), nullptr, 0, nullptr, nullptr, &left) || left == 0) {
      left = static_cast<DWORD>(std::min<size_t>(filled, 1u << 30));
    }
    out.resize(filled + std::min<size_t>(left, limit - filled));
    got = read(std::span(out).subspan(filled));
    if (got) filled += got->bytes;
  }
  out.resize(filled);
  if (!got) return got;
  return PipeRead{filled, got->more};
}

// A synchronous pipe has no read time-out; peeking is enough for the one wait that needs one.
Result<bool> MessagePipe::wait_readable(std::chrono::milliseconds timeout) {
  if (!state_) return fail("the pipe is not open");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(state_->handle.get(), nullptr, 0, nullptr, &available, nullptr)) return true;  // read reports it
    if (available > 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Result<void> MessagePipe::write(std::span<const uint8_t> message) {
  if (!state_) return fail("the pipe is not open");
  if (state_->stream) {
    while (!message.empty()) {
      DWORD written = 0;
      if (!WriteFile(state_->handle.get(), message.data(),
                     static_cast<DWORD>(std::min<size_t>(message.size(), 1u << 30)), &written, nullptr)) {
        return fail("{}", win32::error_text(GetLastError()));
      }
      if (written == 0) return fail("the pipe took no bytes");
      message = message.subspan(written);
    }
    return {};
  }
  DWORD written = 0;
  if (!WriteFile(state_->handle.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr)) {
    return fail("{}", win32::error_text(GetLastError()));
  }
  return {};
}

void MessagePipe::disconnect() {
  if (!state_) return;
  CancelIoEx(state_->handle.get(), nullptr);
  if (state_->server) DisconnectNamedPipe(state_->handle.get());
}

uint32_t MessagePipe::peer_pid() const { return state_ ? state_->peer_pid : 0; }

namespace {

std::vector<uint8_t> token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD length = 0;
  GetTokenInformation(token, kind, nullptr, 0, &length);
  if (length == 0) return {};
  std::vector<uint8_t> buffer(length);
  if (!GetTokenInformation(token, kind, buffer.data(), length, &length)) return {};
  return buffer;
}

// Whether `token` is of this process's user; an error when a token cannot be read.
Result<bool> token_of_own_user(HANDLE token) {
  win32::OwnedHandle self;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, self.put())) {
    return fail("cannot read this process's token: {}", win32::error_text(GetLastError()));
  }
  const std::vector<uint8_t> other_user = token_information(token, TokenUser);
  const std::vector<uint8_t> own_user = token_information(self.get(), TokenUser);
  if (other_user.empty() || own_user.empty()) return fail("cannot read the user of a token");
  return EqualSid(reinterpret_cast<const TOKEN_USER*>(other_user.data())->User.Sid,
                  reinterpret_cast<const TOKEN_USER*>(own_user.data())->User.Sid) != FALSE;
}

}  // namespace

Result<void> MessagePipe::verify_peer_user() const {
  if (!state_ || !state_->server) return fail("not the server end of a pipe");
  win32::OwnedHandle client;
  if (!ImpersonateNamedPipeClient(state_->handle.get())) {
    return fail("cannot read the client's token: {}", win32::error_text(GetLastError()));
  }
  const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, client.put());
  const DWORD open_error = GetLastError();
  RevertToSelf();
  if (!opened) return fail("cannot read the client's token: {}", win32::error_text(open_error));
  auto same = token_of_own_user(client.get());
  if (!same) return fail(same.error());
  if (!*same) return fail("the client runs as another user");
  // Wine has no AppContainers and fails this query; the integrity level below then decides.
  DWORD app_container = 0;
  DWORD length = 0;
  if (GetTokenInformation(client.get(), TokenIsAppContainer, &app_container, sizeof app_container, &length) &&
      app_container != 0) {
    return fail("the client runs in an AppContainer");
  }
  const std::vector<uint8_t> label = token_information(client.get(), TokenIntegrityLevel);
  if (label.empty()) return fail("cannot read the client's integrity level");
  PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return fail("cannot read the client's integrity level");
  const DWORD level = *GetSidSubAuthority(sid, count - 1);
  if (level < SECURITY_MANDATORY_MEDIUM_RID) return fail("the client runs below medium integrity (0x{:x})", level);
  return {};
}

Result<void> MessagePipe::verify_server_user() const {
  if (!state_ || state_->server) return fail("not the client end of a pipe");
  if (state_->peer_pid == 0) return fail("cannot learn which process serves the pipe");
  const win32::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, state_->peer_pid));
  if (!process) {
    return fail("cannot open the pipe server's process {}: {}", state_->peer_pid, win32::error_text(GetLastError()));
  }
  win32::OwnedHandle server;
  const BOOL opened = OpenProcessToken(process.get(), TOKEN_QUERY, server.put());
  const DWORD open_error = GetLastError();
  if (!opened) return fail("cannot read the pipe server's token: {}", win32::error_text(open_error));
  auto same = token_of_own_user(server.get());
  if (!same) return fail(same.error());
  if (!*same) return fail("the pipe is served by another user (pid {})", state_->peer_pid);
  return {};
}

PipeListener::PipeListener() = default;
PipeListener::PipeListener(PipeListener&&) noexcept = default;
PipeListener& PipeListener::operator=(PipeListener&&) noexcept = default;
PipeListener::~PipeListener() = default;

Result<PipeListener> PipeListener::listen(std::string_view name, const SecurityDescriptor* security, PipeMode mode) {
  auto wide = win32::to_wide(name);
  if (!wide) return fail(wide.error());
  if (wide->find(L'\0') != std::wstring::npos) return fail("invalid pipe name: {}", name);
  auto state = std::make_shared<State>();
  state->name = std::move(*wide);
  state->stream = mode == PipeMode::byte_stream;
  if (security) state->security = *security;
  state->pending = state->create_instance(true);
  if (!state->pending) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return fail("{} is already served by another process", name);
    return fail("{}", win32::error_text(error));
  }
  PipeListener listener;
  listener.state_ = std::move(state);
  return listener;
}

std::expected<MessagePipe, PipeAcceptError> PipeListener::accept() {
  if (!state_) return std::unexpected(PipeAcceptError{.closed = true, .message = "closed"});
  State& s = *state_;
  // Set before `closed` is read, so that shutdown either is seen here or sees us waiting.
  s.waiting = true;
  struct Done {
    State& s;
    ~Done() { s.waiting = false; }
  } done{s};
  if (s.closed) return std::unexpected(PipeAcceptError{.closed = true, .message = "closed"});
  if (!s.pending) {
    s.pending = s.create_instance(false);
    if (!s.pending) {
      return std::unexpected(PipeAcceptError{.instance_failed = true, .message = win32::error_text(GetLastError())});
    }
  }
  const bool connected = ConnectNamedPipe(s.pending.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
  const DWORD error = connected ? 0 : GetLastError();
  auto pipe = std::make_unique<MessagePipe::State>();
  pipe->handle = std::move(s.pending);
  pipe->server = true;
  pipe->stream = s.stream;
  if (s.closed) return std::unexpected(PipeAcceptError{.closed = true, .message = "closed"});
  // The next instance exists before this one is handed out, or closed when its client came and
  // went before the connect: the name is never free to take, and a client arriving meanwhile
  // finds it served rather than "not found".
  s.pending = s.create_instance(false);
  if (!connected) return std::unexpected(PipeAcceptError{.message = win32::error_text(error)});
  ULONG pid = 0;
  if (GetNamedPipeClientProcessId(pipe->handle.get(), &pid)) pipe->peer_pid = pid;
  return MessagePipe(std::move(pipe));
}

void PipeListener::shutdown() {
  if (!state_) return;
  state_->closed = true;
  // A blocked ConnectNamedPipe wakes when a client arrives. The client may reach another
  // server's instance of the name (Wine lets two servers share one), so try until ours woke.
  for (int attempt = 0; attempt < 400 && state_->waiting; ++attempt) {
    // The client goes again at once: its arrival is all that is needed.
    win32::OwnedHandle(CreateFileW(state_->name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr))
        .reset();
    if (!state_->waiting) break;
    Sleep(5);
  }
}

Result<MessagePipe> connect_pipe(std::string_view name, std::chrono::milliseconds timeout, PipeMode mode) {
  auto wide = win32::to_wide(name);
  if (!wide) return fail(wide.error());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Identification only: the service may learn who we are but not act as us.
    win32::OwnedHandle handle(CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (handle) {
      DWORD read_mode = mode == PipeMode::byte_stream ? PIPE_READMODE_BYTE : PIPE_READMODE_MESSAGE;
      if (!SetNamedPipeHandleState(handle.get(), &read_mode, nullptr, nullptr)) {
        return fail("cannot set message mode on {}: {}", name, win32::error_text(GetLastError()));
      }
      auto state = std::make_unique<MessagePipe::State>();
      ULONG pid = 0;
      if (GetNamedPipeServerProcessId(handle.get(), &pid)) state->peer_pid = pid;
      state->handle = std::move(handle);
      state->stream = mode == PipeMode::byte_stream;
      return MessagePipe(std::move(state));
    }
    const DWORD error = GetLastError();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (error != ERROR_PIPE_BUSY || left.count() <= 0) {
      return fail("cannot connect to {}: {}", name, win32::error_text(error));
    }
    WaitNamedPipeW(wide->c_str(), static_cast<DWORD>(std::min<int64_t>(left.count(), 1000)));
  }
}

}  // namespace kavelune::platform
