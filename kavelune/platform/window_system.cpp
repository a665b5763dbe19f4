/*
 * Turns a DPI into a scale factor: 144 gives 1.5, while zero, negative and NaN give 1.
 */
#include "kavelune/platform/window_system.h"

namespace kavelune::platform {

float scale_for_dpi(float dpi) { return dpi > 0 && dpi == dpi ? dpi / 96.0f : 1.0f; }

}  // namespace kavelune::platform
