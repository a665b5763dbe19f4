// kavelune/platform/posix/own_names.h: the names in the file system and in /dev/shm that this
// process made and must take away again. Windows removes a process's objects with it; here a
// socket file, a section, a semaphore or a lock file outlives its maker, so each maker records
// its name, removes it when it lets go, and a process that ends without running destructors
// removes the rest at once (remove_own_named_objects in service_process.h).
#pragma once

#include <cstdint>
#include <string>

namespace kavelune::platform::posix {

enum class OwnNameKind : uint8_t {
  file,           // a socket file: unlink
  shared_memory,  // shm_unlink
  semaphore,      // sem_unlink
  lock_file,      // unlink, after every other kind: whoever claims it next finds the rest gone
};

// Records `name` (as the system call takes it) and returns its token, never 0. Once the process
// has begun removing its names, the name is removed at once instead.
uint64_t remember_own_name(OwnNameKind kind, std::string name);

// Removes the name of `token` and forgets it; 0, or a token already removed, does nothing.
void release_own_name(uint64_t token);

// Removes every recorded name, lock files last. Later releases do nothing.
void remove_all_own_names();

}  // namespace kavelune::platform::posix
