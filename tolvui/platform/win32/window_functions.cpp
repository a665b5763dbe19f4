#include "tolvui/platform/win32/window_functions.h"

#include "kavelune/platform/clipboard.h"

namespace tolvui::platform::win32 {

void bring_to_front(HWND window) {
  if (!window || !IsWindow(window)) return;
  if (IsIconic(window)) {
    ShowWindow(window, SW_RESTORE);
  } else if (!IsWindowVisible(window)) {
    ShowWindow(window, SW_SHOW);
  }
  if (SetForegroundWindow(window)) {
    BringWindowToTop(window);
    return;
  }
  HWND foreground = GetForegroundWindow();
  if (!foreground) return;
  const DWORD foreground_thread = GetWindowThreadProcessId(foreground, nullptr);
  const DWORD own_thread = GetCurrentThreadId();
  if (foreground_thread == 0 || foreground_thread == own_thread) return;
  if (!AttachThreadInput(own_thread, foreground_thread, TRUE)) return;
  SetForegroundWindow(window);
  BringWindowToTop(window);
  SetActiveWindow(window);
  AttachThreadInput(own_thread, foreground_thread, FALSE);
}

void set_clipboard_text(std::string_view text) {
  // The shared clipboard frees the block when the system does not take it and always closes.
  (void)kavelune::platform::set_clipboard_text(text, kavelune::platform::EmptyText::PutEmptyString);
}

}  // namespace tolvui::platform::win32
