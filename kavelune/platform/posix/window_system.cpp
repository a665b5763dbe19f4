// No desktop natively: the service paints into offscreen windows, which scripts and tests read.
#include "kavelune/platform/offscreen_window_system.h"

namespace kavelune::platform {

std::unique_ptr<WindowSystem> make_window_system() { return std::make_unique<OffscreenWindowSystem>(); }

}  // namespace kavelune::platform
