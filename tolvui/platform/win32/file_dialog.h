// tolvui/platform/win32/file_dialog.h: the system's open and save dialogs for a window's file
// request, and the step that runs whatever request a window hands over after an event.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tolvui/request.h"

namespace tolvui::platform::win32 {

// The chosen paths of a modal common item dialog owned by `owner` (unowned when null); none when
// cancelled or when the dialog cannot be made.
std::optional<std::vector<std::string>> run_file_dialog(HWND owner, const FileDialogRequest& request);

// What runs the dialogs: `run_file_dialog`, or a test's stand-in (a dialog cannot be clicked
// without a desktop).
using FileDialogRunner = std::function<std::optional<std::vector<std::string>>(HWND, const FileDialogRequest&)>;
FileDialogRunner& file_dialog_runner();

// A file request goes to the runner and its paths to its completion; deferred callbacks run in
// their order.
void run_pending_request(HWND owner, PendingRequest& request);

}  // namespace tolvui::platform::win32
