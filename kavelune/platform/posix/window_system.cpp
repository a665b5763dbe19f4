// No desktop natively: the service paints into offscreen windows, which scripts and tests read.
#include <pthread.h>

#include <string>

#include "kavelune/platform/offscreen_window_system.h"

namespace kavelune::platform {

std::unique_ptr<WindowSystem> make_window_system() { return std::make_unique<OffscreenWindowSystem>(); }

void set_thread_name(std::string_view name) {
  // The kernel keeps 15 bytes and a NUL; a longer name would be refused whole.
  const std::string kept(name.substr(0, 15));
  pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace kavelune::platform
