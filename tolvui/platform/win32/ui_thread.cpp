#include "tolvui/platform/win32/ui_thread.h"

#include "kavelune/base/thread_object.h"

namespace tolvui::platform::win32 {

UiThread& ui_thread() {
  return kavelune::thread_object<UiThread>();
}

HWND registered_window(std::string_view name) {
  for (const RegisteredWindow& w : ui_thread().windows) {
    if (w.name && *w.name == name) return w.window;
  }
  return nullptr;
}

}  // namespace tolvui::platform::win32
