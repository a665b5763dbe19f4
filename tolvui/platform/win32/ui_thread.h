// tolvui/platform/win32/ui_thread.h: what the UI thread's windows share: the window being
// handled, the app host window and the registry of open toolkit windows (in creation order).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvui::platform::win32 {

struct RegisteredWindow {
  std::optional<std::string> name;
  HWND window = nullptr;
};

struct UiThread {
  HWND current_window = nullptr;  // owner of file dialogs
  HWND app_host = nullptr;
  std::vector<RegisteredWindow> windows;
};

UiThread& ui_thread();

// The first open window of that name, or null.
HWND registered_window(std::string_view name);

}  // namespace tolvui::platform::win32
