// `platform::run` where there is no window system (the native build): only the screenshot mode.
#include <cstdio>

#include "tolvui/anim.h"
#include "tolvui/platform/run.h"

namespace tolvui::platform {

void run(App app, std::unique_ptr<WindowHandler> handler, std::shared_ptr<UiWaker>, std::optional<SingleInstance>) {
  // Set before the mode is chosen, so the setting already holds when the first frame is painted.
  set_animations_enabled(app.animations != AnimationMode::Off);
  if (app.screenshot) {
    run_screenshot_mode(app, *handler);
    return;
  }
  std::fputs("[tolvui] 此平台没有窗口系统：只有截图模式（App 的截图路径）可用\n", stderr);
}

// Null makes the screenshot surface paint on the CPU.
std::unique_ptr<GpuOffscreen> gpu_offscreen(uint32_t, uint32_t, Renderer) { return nullptr; }

std::optional<PrimaryWorkArea> primary_work_area() { return std::nullopt; }

void run(App app, std::shared_ptr<UiWaker> waker) {
  // Handler and key are taken out first because `app` is moved in the call below, and the order in
  // which arguments are evaluated is not fixed.
  auto handler = window_handler_for(app.window);
  auto single = std::move(app.single_instance);
  run(std::move(app), std::move(handler), std::move(waker), std::move(single));
}

}  // namespace tolvui::platform
