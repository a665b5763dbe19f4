// No desktop to ask: every answer is "unknown", so no window counts as fullscreen and caret
// offsets are not scaled.
#include "kavelune/platform/foreground.h"

namespace kavelune::platform {
namespace {

class UnknownDesktop final : public ForegroundQueries {
 public:
  WindowId foreground_window() override { return 0; }
  WindowId desktop_window() override { return 0; }
  WindowId shell_window() override { return 0; }
  uint32_t window_process_id(WindowId) override { return 0; }
  std::optional<ScreenRect> window_rect(WindowId) override { return std::nullopt; }
  std::optional<ScreenRect> monitor_rect_of(WindowId) override { return std::nullopt; }
  std::optional<uint32_t> monitor_dpi_at(int32_t, int32_t) override { return std::nullopt; }
  std::optional<bool> is_cloaked(WindowId) override { return std::nullopt; }
  std::optional<uint32_t> user_notification_state() override { return std::nullopt; }
  std::string window_class_name(WindowId) override { return {}; }
};

}  // namespace

std::shared_ptr<ForegroundQueries> system_foreground_queries() { return std::make_shared<UnknownDesktop>(); }

}  // namespace kavelune::platform
