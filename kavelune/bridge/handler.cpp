#include "kavelune/bridge/handler.h"

#include "kavelune/base/log.h"

namespace kavelune::bridge {

void Handler::handle_extension(std::string_view kind, std::span<const uint8_t>) {
  log::debug("kavelune::bridge", "未处理的扩展消息 kind={}", kind);
}

}  // namespace kavelune::bridge
