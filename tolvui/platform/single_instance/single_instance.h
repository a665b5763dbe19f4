// tolvui/platform/single_instance/single_instance.h: one running copy per key and session. The
// first start holds a named mutex and a message-only receiving window; a later start with the
// same key hands its arguments to it with WM_COPYDATA and ends. Every failure degrades to
// running as a normal instance.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tolvui/app/app.h"

namespace tolvui::platform {

// Before any window exists. True when another process holds the key and took the arguments
// (the caller then ends without a window); false when this process runs (as the first instance,
// keeping the mutex for the rest of its life, or as a normal one after a failure).
bool single_instance_check(const SingleInstance& setting, const std::vector<std::string>& arguments);

// After the main window exists: keeps the callback and the main window for the receiver and
// makes the receiving window. Failures leave this process unreachable by later starts.
void single_instance_register(const SingleInstance& setting, HWND main_window);

// The receiving window's procedure.
LRESULT CALLBACK single_instance_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The program path first, then the arguments, as the process's command line gives them.
std::vector<std::string> process_arguments();

}  // namespace tolvui::platform
