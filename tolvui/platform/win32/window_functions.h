// tolvui/platform/win32/window_functions.h: bringing a window to the front and putting a text
// on the clipboard.
#pragma once

#include <windows.h>

#include <string_view>

namespace tolvui::platform::win32 {

// Restores a minimised window or shows a hidden one, then makes it the foreground window; when
// the system refuses, the calling thread borrows the foreground thread's input state for the
// retry. Nothing for a null handle or one that names no window; never fails.
void bring_to_front(HWND window);

// Replaces the clipboard's contents with the text; an empty text puts an empty string.
// Failures are silent (the copy simply does not happen).
void set_clipboard_text(std::string_view text);

}  // namespace tolvui::platform::win32
