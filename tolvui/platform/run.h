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

// The offscreen screenshot mode (what `run` does when the app has a screenshot path).
void run_screenshot_mode(App& app, WindowHandler& handler);

}  // namespace tolvui::platform
