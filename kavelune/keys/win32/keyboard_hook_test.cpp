// The low-level keyboard hook and key injection on a real desktop: run under Wine with an X
// display (wine-run-display). The Caps Lock decision and signal are the service's own.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "kavelune/keys/capslock_hook.h"
#include "kavelune/keys/key_injector.h"
#include "kavelune/platform/keyboard_hook.h"
#include "kavelune/platform/program_run.h"

namespace kavelune::platform {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> g_hook_session{false};
keys::CapsSignal g_hook_events;
std::atomic<int> g_hook_signals{0};

bool hook_test_filter(const LowLevelKey& key) {
  switch (keys::capslock_verdict(key, g_hook_session.load(std::memory_order_relaxed))) {
    case keys::CapsVerdict::pass: return false;
    case keys::CapsVerdict::signal:
      g_hook_signals.fetch_add(1);
      g_hook_events.send();
      return true;
    case keys::CapsVerdict::swallow: return true;
  }
  return false;
}

size_t hook_test_threads() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  size_t count = 0;
  for (BOOL more = Thread32First(snap, &entry); more; more = Thread32Next(snap, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snap);
  return count;
}

size_t hook_test_handles() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

// A plain window in front that records the keys it is sent, in order.
struct KeyWindow {
  static inline std::vector<std::pair<UINT, WPARAM>>* seen = nullptr;
  HWND hwnd = nullptr;
  std::vector<std::pair<UINT, WPARAM>> messages;

  static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (seen && (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR)) seen->push_back({m, w});
    return DefWindowProcW(h, m, w, l);
  }
  KeyWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KaveluneKeyTarget";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, L"KaveluneKeyTarget", L"keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                           nullptr, nullptr, wc.hInstance, nullptr);
    seen = &messages;
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    pump(200ms);
    messages.clear();
  }
  ~KeyWindow() {
    seen = nullptr;
    DestroyWindow(hwnd);
  }
  bool focused() const { return GetForegroundWindow() == hwnd; }
  void pump(std::chrono::milliseconds for_how_long) {
    const auto end = std::chrono::steady_clock::now() + for_how_long;
    while (std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  std::vector<WPARAM> of(UINT kind) const {
    std::vector<WPARAM> out;
    for (const auto& [m, w] : messages) {
      if (m == kind) out.push_back(w);
    }
    return out;
  }
};

// Presses a key through the X server, as a keyboard would.
bool x_key(std::string_view keysym) {
  const std::filesystem::path xdotool = "Z:\\usr\\bin\\xdotool";
  auto run = run_program(xdotool, {"key", std::string(keysym)}, 5000ms);
  return run && run->exit_code == 0;
}

TEST(Win32KeyboardHook, StartsAndStopsAThousandTimesLeavingNoThreadOrHandle) {
  {
    auto warm = start_keyboard_hook("capslock-hook", hook_test_filter, 5000ms);
    if (!warm) GTEST_SKIP() << "Wine did not install the low-level hook: " << warm.error().message;
    ASSERT_TRUE((*warm)->stop());
  }
  const size_t threads = hook_test_threads(), handles = hook_test_handles();
  for (int i = 0; i < 1000; ++i) {
    auto hook = start_keyboard_hook("capslock-hook", hook_test_filter, 5000ms);
    ASSERT_TRUE(hook) << i << ": " << hook.error().message;
    EXPECT_NE((*hook)->thread_id(), 0u);
    ASSERT_TRUE((*hook)->stop()) << i;
    EXPECT_TRUE((*hook)->stop()) << "a second stop does nothing";
  }
  EXPECT_EQ(hook_test_threads(), threads);
  EXPECT_EQ(hook_test_handles(), handles);
}

// The system calls a hook procedure with no context of its own: two hooks at once still each
// call the filter they were started with, not the one started last.
TEST(Win32KeyboardHook, TwoHooksAtOnceEachCallTheirOwnFilter) {
  std::atomic<int> first{0}, second{0};
  const auto counting = [](std::atomic<int>& seen) -> LowLevelKeyFilter {
    return [&seen](const LowLevelKey& key) {
      if (key.vk == VK_F24 && key.message == kKeyMessageDown) seen.fetch_add(1);
      return false;
    };
  };
  auto a = start_keyboard_hook("hook-a", counting(first), 5000ms);
  if (!a) GTEST_SKIP() << "Wine did not install the low-level hook: " << a.error().message;
  auto b = start_keyboard_hook("hook-b", counting(second), 5000ms);
  ASSERT_TRUE(b) << b.error().message;
  const keys::KeyInjector injector;
  ASSERT_TRUE(injector.send_chord({}, VK_F24));
  for (int i = 0; i < 200 && (first.load() == 0 || second.load() == 0); ++i) std::this_thread::sleep_for(10ms);
  if (first.load() == 0 && second.load() == 0) GTEST_SKIP() << "Wine delivered no injected key to its hooks";
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 1);
  ASSERT_TRUE((*b)->stop());
  ASSERT_TRUE((*a)->stop());
}

TEST(Win32KeyboardHook, CapsLockFromTheKeyboardIsTakenOnlyDuringASession) {
  auto hook = start_keyboard_hook("capslock-hook", hook_test_filter, 5000ms);
  if (!hook) GTEST_SKIP() << "Wine did not install the low-level hook: " << hook.error().message;
  KeyWindow window;
  if (!window.focused()) GTEST_SKIP() << "the test window did not get the focus on this display";
  if (!x_key("Caps_Lock")) GTEST_SKIP() << "xdotool cannot press keys here (is it installed?)";
  window.pump(300ms);
  const bool reached = !window.of(WM_KEYDOWN).empty();
  if (!reached) GTEST_SKIP() << "Wine delivered no key from the X server to its hooks and windows";
  EXPECT_EQ(window.of(WM_KEYDOWN), std::vector<WPARAM>{VK_CAPITAL}) << "no session: the application gets it";
  EXPECT_EQ(g_hook_signals.load(), 0);

  g_hook_session = true;
  window.messages.clear();
  ASSERT_TRUE(x_key("Caps_Lock"));
  ASSERT_TRUE(x_key("Caps_Lock"));
  window.pump(300ms);
  EXPECT_EQ(g_hook_signals.load(), 2) << "one event per key-down";
  EXPECT_TRUE(window.of(WM_KEYDOWN).empty()) << "nor key-down nor key-up reaches the window";
  EXPECT_TRUE(window.of(WM_KEYUP).empty());

  // An injected Caps Lock passes even during a session.
  window.messages.clear();
  const keys::KeyInjector injector;
  ASSERT_TRUE(injector.send_chord({}, VK_CAPITAL));
  window.pump(300ms);
  EXPECT_EQ(window.of(WM_KEYDOWN), std::vector<WPARAM>{VK_CAPITAL});
  EXPECT_EQ(g_hook_signals.load(), 2);
  g_hook_session = false;
  // The capital lock's own state under Wine follows the X server, not the hook: not checked.
  ASSERT_TRUE((*hook)->stop());
}

TEST(Win32KeyInjection, ChordsAndUnicodeTextReachTheFocusedWindowInOrder) {
  KeyWindow window;
  if (!window.focused()) GTEST_SKIP() << "the test window did not get the focus on this display";
  const keys::KeyInjector injector;
  ASSERT_TRUE(injector.tap("shift+end"));
  ASSERT_TRUE(injector.seq({"a", "b"}));
  ASSERT_TRUE(injector.type_text("中\U0001F600"));
  window.pump(300ms);
  // Unicode text arrives as VK_PACKET key messages, one per UTF-16 unit, then as characters.
  EXPECT_EQ(window.of(WM_KEYDOWN),
            (std::vector<WPARAM>{VK_SHIFT, VK_END, 'A', 'B', VK_PACKET, VK_PACKET, VK_PACKET}));
  EXPECT_EQ(window.of(WM_KEYUP), (std::vector<WPARAM>{VK_END, VK_SHIFT, 'A', 'B', VK_PACKET, VK_PACKET, VK_PACKET}));
  const std::vector<WPARAM> chars = window.of(WM_CHAR);
  ASSERT_GE(chars.size(), 3u);
  EXPECT_EQ(std::vector<WPARAM>(chars.end() - 3, chars.end()), (std::vector<WPARAM>{0x4E2D, 0xD83D, 0xDE00}));
}

}  // namespace
}  // namespace kavelune::platform
