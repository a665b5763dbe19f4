// kavelune/coordinator/key_kind.h: what kind of key a virtual key is, for log lines, which
// never carry the key itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "kavelune/base/key_codes.h"

namespace kavelune::coordinator {

inline std::string_view key_kind(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return "letter";
  if ((vk >= '0' && vk <= '9') || (vk >= vk::kNumpad0 && vk <= vk::kNumpad9)) return "digit";
  if ((vk >= vk::kOemSemicolon && vk <= vk::kOemBacktick) || (vk >= vk::kOemLeftBracket && vk <= vk::kOem8) ||
      (vk >= vk::kNumpadMultiply && vk <= vk::kNumpadDivide)) {
    return "symbol";
  }
  switch (vk) {
    case vk::kBackspace:
    case vk::kDelete: return "edit";
    case vk::kTab:
    case vk::kEnter:
    case vk::kEscape:
    case vk::kSpace: return "control";
    case vk::kShift:
    case vk::kControl:
    case vk::kAlt:
    case vk::kCapsLock:
    case vk::kLeftWin:
    case vk::kRightWin: return "modifier";
    default: break;
  }
  if (vk >= vk::kLeftShift && vk <= vk::kRightAlt) return "modifier";
  if (vk >= vk::kPageUp && vk <= vk::kDown) return "navigation";
  if (vk >= vk::kF1 && vk <= vk::kF24) return "function";
  return "other";
}

}  // namespace kavelune::coordinator
