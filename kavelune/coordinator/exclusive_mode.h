// kavelune/coordinator/exclusive_mode.h: which exclusive input mode holds the keyboard.
#pragma once

#include <cstdint>

namespace kavelune::coordinator {

// One byte of the input state; `None` (255) when normal input has the keys.
enum class ExclusiveMode : uint8_t {
  TempPinyin = 0,
  TempEnglish = 1,
  Url = 2,
  Special = 3,
  Mix = 4,
  None = 255,
};

}  // namespace kavelune::coordinator
