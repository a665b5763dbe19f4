// tolvui/platform/run.h: the entry of the toolkit's platform layer. The calling thread becomes
// the UI thread: it creates the windows and runs the message loop until the last toolkit window
// is gone. With a screenshot path in the `App` it renders offscreen to PNG instead and opens no
// window (the only mode where there is no window system, natively).
#pragma once

#include <memory>
#include <optional>

#include "tolvui/app/app.h"
#include "tolvui/app/window_handler.h"
#include "tolvui/sync.h"

namespace tolvui::platform {

// `waker`: the channel's, so that other threads' sends wake this thread; `single`: run once per
// key and session (a later start hands over its arguments and this returns at once).
void run(App app, std::unique_ptr<WindowHandler> handler, std::shared_ptr<UiWaker> waker,
         std::optional<SingleInstance> single);
// The main window's handler made from the app's window, and the app's own single-instance key.
void run(App app, std::shared_ptr<UiWaker> waker = nullptr);

// The work area of the primary monitor (the screen without the taskbar), in device pixels, and
// the scale a window opening there is drawn at; none without a window system (the offscreen run).
struct PrimaryWorkArea {
  int32_t left = 0, top = 0, width = 0, height = 0;
  float scale = 1;
};
std::optional<PrimaryWorkArea> primary_work_area();

// The offscreen screenshot mode (what `run` does when the app has a screenshot path).
void run_screenshot_mode(App& app, WindowHandler& handler);

// The screenshot mode's picture drawn by the platform's GPU renderer (Direct2D on Windows).
class GpuOffscreen {
 public:
  virtual ~GpuOffscreen() = default;
  // One whole frame on `background` into `pixels` (resized to the surface); false, with the
  // pixels unchanged, when the frame did not end or could not be read back.
  virtual bool render(WindowHandler& handler, Colour background, kavelune::ui::draw::PixelBuffer& pixels) = 0;
};
// None with `Renderer::Soft`, a side of 0, no GPU renderer on this platform, or no device (then
// `Renderer::Gpu` stops the program and the others say so on the error stream).
std::unique_ptr<GpuOffscreen> gpu_offscreen(uint32_t width, uint32_t height, Renderer choice);

}  // namespace tolvui::platform
