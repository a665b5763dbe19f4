#include "tolvui/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvui {
namespace {
thread_local FatalHook hook = nullptr;
}

void fatal(std::string_view message) {
  if (hook != nullptr) hook(message);
  std::fprintf(stderr, "[tolvui] %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

void set_fatal_hook(FatalHook h) { hook = h; }

bool switch_on(const char* value) {
  return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace tolvui
