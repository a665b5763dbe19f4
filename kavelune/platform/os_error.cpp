#include "kavelune/platform/os_error.h"

#include <fmt/format.h>

#include "kavelune/base/os_error.h"

namespace kavelune::platform {

std::string os_error_text(uint32_t code) {
  if (const char* own = own_error_text(code)) return fmt::format("{} (os error {})", own, code);
  return system_error_text(code);
}

const char* own_error_text(uint32_t code) {
  switch (code) {
    case kLinkKept: return "链接未删除：此系统删除链接时会删除其指向之处，链接留在原处";
    case kLinkNotFollowed: return "是链接，不经由它读写";
    case kOtherNames: return "文件另有名字（硬链接），不就地写入";
    default: return nullptr;
  }
}

}  // namespace kavelune::platform
