#include "kavelune/platform/named_event.h"

#include <fcntl.h>
#include <semaphore.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "kavelune/platform/posix/own_names.h"
#include "kavelune/platform/posix/runtime_names.h"

namespace kavelune::platform {

struct NamedEvent::State {
  sem_t* sem = SEM_FAILED;
  uint64_t name = 0;  // the creator's entry among the process's own names, removed when it lets go
};

NamedEvent::NamedEvent() = default;
NamedEvent::NamedEvent(NamedEvent&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  std::swap(state_, other.state_);
  return *this;
}
NamedEvent::~NamedEvent() {
  if (!state_) return;
  ::sem_close(state_->sem);
  posix::release_own_name(state_->name);
  delete state_;
}

// An auto-reset event holds at most one signal: the count is raised only from 0. Two signallers
// racing may leave 2; the waiter then wakes once more than needed, which readers of frames allow.
void NamedEvent::signal() const {
  if (!state_) return;
  int value = 0;
  if (::sem_getvalue(state_->sem, &value) == 0 && value > 0) return;
  ::sem_post(state_->sem);
}

bool NamedEvent::wait_for(std::chrono::milliseconds timeout) const {
  if (!state_) return false;
  timespec deadline{};
  ::clock_gettime(CLOCK_REALTIME, &deadline);
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count() + deadline.tv_nsec;
  deadline.tv_sec += static_cast<time_t>(ns / 1000000000);
  deadline.tv_nsec = static_cast<long>(ns % 1000000000);
  int n;
  do {
    n = ::sem_timedwait(state_->sem, &deadline);
  } while (n != 0 && errno == EINTR);
  return n == 0;
}

namespace {

struct Opened {
  sem_t* sem;
  std::string created;  // the name when this call made it
};

Result<Opened> open_sem(std::string_view name, bool create) {
  auto posix_name = posix::object_name(name);
  if (!posix_name) return fail(posix_name.error());
  if (create) {
    sem_t* sem = ::sem_open(posix_name->c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (sem != SEM_FAILED) return Opened{sem, *posix_name};
    if (errno != EEXIST) return fail("{} (errno {})", std::strerror(errno), errno);
  }
  sem_t* sem = ::sem_open(posix_name->c_str(), 0);
  if (sem == SEM_FAILED) return fail("{} (errno {})", std::strerror(errno), errno);
  return Opened{sem, {}};
}

}  // namespace

Result<NamedEvent> create_named_event(std::string_view name, const SecurityDescriptor*) {
  auto sem = open_sem(name, true);
  if (!sem) return fail(sem.error());
  NamedEvent event;
  const uint64_t own = sem->created.empty() ? 0 : posix::remember_own_name(posix::OwnNameKind::semaphore, std::move(sem->created));
  event.state_ = new NamedEvent::State{sem->sem, own};
  return event;
}

Result<NamedEvent> open_named_event(std::string_view name) {
  auto sem = open_sem(name, false);
  if (!sem) return fail(sem.error());
  NamedEvent event;
  event.state_ = new NamedEvent::State{sem->sem, 0};
  return event;
}

}  // namespace kavelune::platform
