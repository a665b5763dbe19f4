#include "kavelune/platform/posix/own_names.h"

#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace kavelune::platform::posix {
namespace {

struct OwnName {
  OwnNameKind kind;
  std::string name;
};

struct OwnNames {
  std::mutex mutex;
  std::map<uint64_t, OwnName> names;
  uint64_t next = 1;
  bool ending = false;
};

OwnNames& own_names() {
  static OwnNames* names = new OwnNames;  // never destroyed: released from threads during the exit
  return *names;
}

void remove_name(const OwnName& own) {
  switch (own.kind) {
    case OwnNameKind::file:
    case OwnNameKind::lock_file: ::unlink(own.name.c_str()); break;
    case OwnNameKind::shared_memory: ::shm_unlink(own.name.c_str()); break;
    case OwnNameKind::semaphore: ::sem_unlink(own.name.c_str()); break;
  }
}

}  // namespace

uint64_t remember_own_name(OwnNameKind kind, std::string name) {
  OwnNames& names = own_names();
  std::lock_guard lock(names.mutex);
  const uint64_t token = names.next++;
  if (names.ending) {
    remove_name({kind, std::move(name)});
  } else {
    names.names.emplace(token, OwnName{kind, std::move(name)});
  }
  return token;
}

void release_own_name(uint64_t token) {
  if (token == 0) return;
  OwnNames& names = own_names();
  std::lock_guard lock(names.mutex);
  const auto it = names.names.find(token);
  if (it == names.names.end()) return;
  remove_name(it->second);
  names.names.erase(it);
}

void remove_all_own_names() {
  OwnNames& names = own_names();
  std::lock_guard lock(names.mutex);
  names.ending = true;
  for (const bool locks : {false, true}) {
    for (const auto& [token, own] : names.names) {
      if ((own.kind == OwnNameKind::lock_file) == locks) remove_name(own);
    }
  }
  names.names.clear();
}

}  // namespace kavelune::platform::posix
