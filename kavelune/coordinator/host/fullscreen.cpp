#include "kavelune/coordinator/host/fullscreen.h"

#include "kavelune/base/log.h"
#include "kavelune/coordinator/host/host_log_target.h"

namespace kavelune::coordinator::host {

bool is_foreground_fullscreen(platform::ForegroundQueries& d) {
  const platform::WindowId w = d.foreground_window();
  if (w == 0) return false;
  const platform::WindowId shell = d.shell_window();
  if (w == d.desktop_window() || w == shell) return false;

  if (auto state = d.user_notification_state();
      state && (*state == platform::kNotificationFullscreenD3d || *state == platform::kNotificationPresentation)) {
    log::debug(kLogTarget, "is_foreground_fullscreen=true 判据①(通知状态) state={} class={}", *state,
               d.window_class_name(w));
    return true;
  }

  const auto rect = d.window_rect(w);
  if (!rect) return false;
  const auto monitor = d.monitor_rect_of(w);
  if (!monitor) return false;
  if (!(rect->left <= monitor->left && rect->top <= monitor->top && rect->right >= monitor->right &&
        rect->bottom >= monitor->bottom)) {
    return false;
  }

  // A failing cloaking query counts as not cloaked.
  if (d.is_cloaked(w).value_or(false)) {
    log::debug(kLogTarget, "is_foreground_fullscreen=false 矩形铺满但 DWM cloaked={} class={}（隐形系统覆盖窗口，非真全屏）",
               1, d.window_class_name(w));
    return false;
  }

  const uint32_t shell_pid = d.window_process_id(shell);
  if (shell_pid != 0 && shell_pid == d.window_process_id(w)) {
    log::debug(kLogTarget, "is_foreground_fullscreen=false 矩形铺满但属于 shell 进程 pid={} class={}（壳 UI，非全屏应用）",
               shell_pid, d.window_class_name(w));
    return false;
  }

  log::debug(kLogTarget, "is_foreground_fullscreen=true 判据②(矩形铺满) class={} rect=({},{},{},{}) monitor=({},{},{},{})",
             d.window_class_name(w), rect->left, rect->top, rect->right, rect->bottom, monitor->left, monitor->top,
             monitor->right, monitor->bottom);
  return true;
}

}  // namespace kavelune::coordinator::host
