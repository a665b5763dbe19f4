// kavelune/coordinator/key_kind.h: what kind of key a virtual key is, for log lines, which
// never carry the key itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavelune::coordinator {

inline std::string_view key_kind(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return "letter";
  if ((vk >= '0' && vk <= '9') || (vk >= 0x60 && vk <= 0x69)) return "digit";
  if ((vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) || (vk >= 0x6A && vk <= 0x6F)) return "symbol";
  switch (vk) {
    case 8: case 46: return "edit";
    case 9: case 13: case 27: case 32: return "control";
    case 16: case 17: case 18: case 20: case 91: case 92: return "modifier";
    default: break;
  }
  if (vk >= 0xA0 && vk <= 0xA5) return "modifier";
  if (vk >= 33 && vk <= 40) return "navigation";
  if (vk >= 0x70 && vk <= 0x87) return "function";
  return "other";
}

}  // namespace kavelune::coordinator
