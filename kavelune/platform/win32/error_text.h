// kavelune/platform/win32/error_text.h: the platform layer's name for the short error text that
// base keeps for both (kavelune/base/win32/error_text.h).
#pragma once

#include "kavelune/base/win32/error_text.h"

namespace kavelune::platform::win32 {

using kavelune::win32::error_text;

}  // namespace kavelune::platform::win32
