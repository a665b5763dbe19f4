#include "kavelune/platform/os_error.h"

namespace kavelune::platform {

const char* own_error_text(uint32_t code) {
  switch (code) {
    case kLinkKept: return "链接未删除：此系统删除链接时会删除其指向之处，链接留在原处";
    case kLinkNotFollowed: return "是链接，不经由它读写";
    default: return nullptr;
  }
}

}  // namespace kavelune::platform
