#include "kavelune/platform/keyboard_hook.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "kavelune/platform/win32/error_text.h"
#include "kavelune/platform/window_system.h"

namespace kavelune::platform {

namespace {

// The system calls a low-level hook procedure with no context of its own, always on the thread
// that installed it (from that thread's message loop). So each hook thread keeps its hook's filter
// here: one static, per thread, set before the hook is installed (the first touch of a
// thread-local may allocate, which the procedure must not) and never shared between hooks.
thread_local const LowLevelKeyFilter* t_keyboard_filter = nullptr;

LRESULT CALLBACK low_level_keyboard_proc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && t_keyboard_filter) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    if ((*t_keyboard_filter)({static_cast<uint32_t>(event->vkCode), static_cast<uint32_t>(event->flags),
                              static_cast<uint32_t>(wparam)})) {
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// What the hook thread and its starter share.
struct HookReport {
  std::mutex mutex;
  std::condition_variable ready;
  bool reported = false;
  bool abandoned = false;  // the starter stopped waiting: the thread removes its hook and ends
  uint32_t thread_id = 0;
  std::string error;
  Result<void> unhooked;
  LowLevelKeyFilter filter;  // read only by the hook thread once it runs
};

void run_keyboard_hook_thread(std::string name, std::shared_ptr<HookReport> report) {
  set_thread_name(name);
  t_keyboard_filter = &report->filter;
  MSG msg;
  // The thread's message queue exists before its id is handed out, so the quit message lands.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, low_level_keyboard_proc, GetModuleHandleW(nullptr), 0);
  const DWORD error = hook ? 0 : GetLastError();
  {
    std::lock_guard lock(report->mutex);
    if (!hook) {
      report->error = "SetWindowsHookExW 失败: " + win32::error_text(error);
    } else if (report->abandoned) {
      UnhookWindowsHookEx(hook);
      return;
    } else {
      report->thread_id = GetCurrentThreadId();
    }
    report->reported = true;
  }
  report->ready.notify_all();
  if (!hook) return;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
  }
  Result<void> unhooked;
  if (!UnhookWindowsHookEx(hook)) unhooked = fail("{}", win32::error_text(GetLastError()));
  std::lock_guard lock(report->mutex);
  report->unhooked = std::move(unhooked);
}

class Win32KeyboardHook final : public KeyboardHook {
 public:
  Win32KeyboardHook(std::thread thread, std::shared_ptr<HookReport> report)
      : thread_(std::move(thread)), report_(std::move(report)) {}
  ~Win32KeyboardHook() override { (void)stop(); }

  uint32_t thread_id() const override { return report_->thread_id; }

  Result<void> stop() override {
    if (!thread_.joinable()) return {};
    // A failure to post leaves the join waiting, as the thread has no other way out.
    PostThreadMessageW(report_->thread_id, WM_QUIT, 0, 0);
    thread_.join();
    std::lock_guard lock(report_->mutex);
    return report_->unhooked;
  }

 private:
  std::thread thread_;
  std::shared_ptr<HookReport> report_;
};

}  // namespace

Result<std::unique_ptr<KeyboardHook>> start_keyboard_hook(std::string_view thread_name, LowLevelKeyFilter filter,
                                                          std::chrono::milliseconds wait) {
  auto report = std::make_shared<HookReport>();
  report->filter = std::move(filter);
  std::thread thread;
  try {
    thread = std::thread(run_keyboard_hook_thread, std::string(thread_name), report);
  } catch (const std::system_error& e) {
    return fail("{}", e.what());
  }
  std::unique_lock lock(report->mutex);
  if (!report->ready.wait_for(lock, wait, [&] { return report->reported; })) {
    report->abandoned = true;
    // A thread detached after it ended corrupts the thread library's bookkeeping on Windows
    // (kavelune/base/detached_thread.h). Detached while it runs: it waits for the lock we hold.
    thread.detach();
    lock.unlock();
    return fail("钩子线程未回报安装结果: {} ms 内无回报", wait.count());
  }
  if (!report->error.empty()) {
    std::string error = report->error;
    lock.unlock();
    thread.join();
    return fail("{}", error);
  }
  lock.unlock();
  return std::make_unique<Win32KeyboardHook>(std::move(thread), std::move(report));
}

}  // namespace kavelune::platform
