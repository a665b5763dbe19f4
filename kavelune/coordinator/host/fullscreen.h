// kavelune/coordinator/host/fullscreen.h: whether the foreground window is a fullscreen program,
// for hiding the toolbar meanwhile.
#pragma once

#include "kavelune/platform/foreground.h"

namespace kavelune::coordinator::host {

// A fullscreen Direct3D program or a presentation by the system's own notification state, or a
// visible window of another process than the shell that covers its whole monitor. Every failing
// query makes the answer false.
bool is_foreground_fullscreen(platform::ForegroundQueries& desktop);

}  // namespace kavelune::coordinator::host
