// tolvui/platform/dev_switches.h: the developer switches the renderers read.
#pragma once

namespace tolvui::platform {

// Each read once per process (see switch_on): TOLVUI_PROF (frame profiling) and TOLVUI_NOSHADOW
// (shadows are not drawn).
bool profiling_switch();
bool no_shadow_switch();

}  // namespace tolvui::platform
