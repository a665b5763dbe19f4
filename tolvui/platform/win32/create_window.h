// tolvui/platform/win32/create_window.h: creating a toolkit window from its description: size
// for its DPI, registration, icons, centring, modality, timers, the custom frame and the choice
// of renderer. The window is created hidden; the caller shows it.
#pragma once

#include <windows.h>

#include <memory>

#include "tolvui/app/window_handler.h"

namespace tolvui::platform::win32 {

// Null when the window cannot be created (the reason is on standard error). A `Renderer::Gpu`
// that cannot be honoured stops the program.
HWND create_main_window(HINSTANCE module, const Window& description, std::unique_ptr<WindowHandler> handler,
                        Renderer choice, HWND owner);

struct NativeWindow;
// Gives the window a Direct2D renderer in place of its software one; false (with the fallback
// line on standard error) when none can be made, and a `Renderer::Gpu` then stops the program.
bool try_direct2d(HWND window, NativeWindow& rec, Renderer choice);

// The window's small and big icons from its icon source, at the window's DPI.
void set_window_icons(HWND window, const IconSource& source);

// The outer size of a client area of w x h logical pixels at `scale` and `dpi`.
SIZE outer_size_for(int32_t w, int32_t h, float scale, UINT dpi);

// Tests stand in for the remote-session question.
void set_remote_session_for_test(std::optional<bool> remote);

}  // namespace tolvui::platform::win32
