#include "tolvui/platform/dev_switches.h"

#include <cstdlib>

#include "tolvui/fatal.h"

namespace tolvui::platform {

bool profiling_switch() {
  static const bool on = switch_on(std::getenv("TOLVUI_PROF"));
  return on;
}

bool no_shadow_switch() {
  static const bool on = switch_on(std::getenv("TOLVUI_NOSHADOW"));
  return on;
}

}  // namespace tolvui::platform
