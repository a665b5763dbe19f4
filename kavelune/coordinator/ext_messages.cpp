// Extension messages of the clients: screenshot outcomes become toasts, moved windows their
// stored positions.
#include "kavelune/base/log.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/host/ext_message.h"
#include "kavelune/coordinator/log_target.h"

namespace kavelune::coordinator {

// The kind string selects the parser for the body. A body that does not parse is logged and
// dropped, and an unknown kind is only noted at debug level, so the caller learns of neither.
void Coordinator::handle_extension(std::string_view kind, std::span<const uint8_t> body) {
  if (kind == "pos.candidate" || kind == "pos.status_tip") {
    const auto position = host::parse_position_body(body);
    if (!position) {
      log::warn(kLogTarget, "扩展消息 {} 的 body 不是 {{x,y}}，忽略", kind);
      return;
    }
    // The flag is true for the candidate window and false for the status tip, the only other kind
    // that reaches this line.
    persist_window_position(kind == "pos.candidate", position->first, position->second);
    return;
  }
  if (kind == "shot.result") {
    auto toast = host::shot_result_toast(body);
    if (!toast) {
      log::warn(kLogTarget, "shot.result 载荷无法解析：{}", toast.error().message);
      return;
    }
    ui().show_toast(std::move(*toast));
    return;
  }
  log::debug(kLogTarget, "未处理的扩展消息 kind={}", kind);
}

}  // namespace kavelune::coordinator
