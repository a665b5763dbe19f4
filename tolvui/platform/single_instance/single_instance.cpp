#include "tolvui/platform/single_instance/single_instance.h"

#include <shellapi.h>

#include <optional>
#include <utility>

#include "kavelune/base/thread_object.h"
#include "kavelune/base/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"
#include "tolvui/platform/single_instance/payload.h"
#include "tolvui/platform/win32/window_functions.h"

namespace tolvui::platform {

namespace {

struct SingleInstanceSlot {
  std::optional<ActivationCallback> callback;
  // Bumped whenever a callback is stored, so that a callback that stores a new one while it
  // runs keeps the new one.
  uint64_t callback_version = 0;
  HWND main_window = nullptr;
};

SingleInstanceSlot& this_thread_slot() { return kavelune::thread_object<SingleInstanceSlot>(); }

constexpr UINT kHandOverTimeoutMs = 3000;

// GCC 12 reports making the result from the empty wide literal as a read past the literal's end
// (-Warray-bounds, or -Wstringop-overread once that one is off, inside wchar.h's wmemcpy); its
// length is 0, and nothing past it is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
std::wstring wide_or_empty(std::string_view text) { return kavelune::platform::win32::to_wide(text).value_or(L""); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

bool single_instance_check(const SingleInstance& setting, const std::vector<std::string>& arguments) {
  const std::wstring mutex_name = wide_or_empty(single_instance_mutex_name(setting.key));
  const std::wstring class_name = wide_or_empty(single_instance_class_name(setting.key));
  if (mutex_name.empty() || class_name.empty()) return false;
  SetLastError(0);
  kavelune::win32::OwnedHandle mutex(CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
  const DWORD error = GetLastError();
  if (!mutex && error != 0) return false;
  if (error != ERROR_ALREADY_EXISTS) {
    // The first instance keeps the handle open for the rest of the process's life.
    mutex.release();
    return false;
  }
  mutex.reset();
  // The receiver is a message-only window, which only a search under HWND_MESSAGE finds.
  HWND receiver = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr);
  if (!receiver) return false;
  const auto payload = join_hand_over_arguments(arguments);
  if (!payload) return false;
  DWORD process_id = 0;
  GetWindowThreadProcessId(receiver, &process_id);
  if (process_id != 0) AllowSetForegroundWindow(process_id);
  COPYDATASTRUCT copy = {};
  copy.dwData = kHandOverTag;
  copy.cbData = DWORD(payload->size());
  copy.lpData = const_cast<char*>(payload->data());
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                             kHandOverTimeoutMs, &result) != 0;
}

void single_instance_register(const SingleInstance& setting, HWND main_window) {
  this_thread_slot().callback = setting.on_activate;
  ++this_thread_slot().callback_version;
  this_thread_slot().main_window = main_window;
  const std::wstring class_name = wide_or_empty(single_instance_class_name(setting.key));
  if (class_name.empty()) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = single_instance_wnd_proc;
  window_class.hInstance = module;
  window_class.lpszClassName = class_name.c_str();
  RegisterClassExW(&window_class);
  HWND receiver = CreateWindowExW(0, class_name.c_str(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  // An elevated first instance still hears later starts of the same user at lower integrity;
  // what they send is bounded and treated as untrusted text.
  if (receiver) ChangeWindowMessageFilterEx(receiver, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
}

LRESULT CALLBACK single_instance_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (!copy || copy->dwData != kHandOverTag || copy->cbData == 0 || !copy->lpData) return TRUE;
  const auto arguments =
      split_hand_over_payload(std::string_view(static_cast<const char*>(copy->lpData), copy->cbData));
  if (!arguments) return TRUE;
  SingleInstanceSlot& slot = this_thread_slot();
  if (!slot.callback) return TRUE;
  // Taken out while it runs, so that it may run toolkit code that stores a new callback.
  ActivationCallback callback = std::move(*slot.callback);
  slot.callback.reset();
  const uint64_t version = slot.callback_version;
  if (callback) callback(*arguments);
  if (this_thread_slot().callback_version == version) this_thread_slot().callback = std::move(callback);
  win32::bring_to_front(this_thread_slot().main_window);
  return TRUE;
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  const kavelune::win32::OwnedLocal<LPWSTR*> owned_argv(CommandLineToArgvW(GetCommandLineW(), &count));
  LPWSTR* argv = owned_argv.get();
  if (!argv) return arguments;
  for (int i = 0; i < count; ++i) {
    // An unpaired surrogate cannot be carried as UTF-8: the argument is repaired, not dropped.
    auto text = kavelune::platform::win32::from_wide(argv[i]);
    if (!text) {
      std::wstring repaired(argv[i]);
      for (size_t j = 0; j < repaired.size(); ++j) {
        const wchar_t c = repaired[j];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && j + 1 < repaired.size() && repaired[j + 1] >= 0xDC00 && repaired[j + 1] <= 0xDFFF) {
          ++j;
        } else if (high || low) {
          repaired[j] = 0xFFFD;
        }
      }
      text = kavelune::platform::win32::from_wide(repaired);
    }
    arguments.push_back(text.value_or(std::string()));
  }
  return arguments;
}

}  // namespace tolvui::platform
