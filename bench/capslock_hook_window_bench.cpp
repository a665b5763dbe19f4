// What the installed Caps Lock hook adds to a key on its way into an application's window, under
// Wine on a virtual X display: keys are injected with SendInput into a test window in front,
// and each is timed from the send to the window's message, in rounds without the hook and with
// it installed by a second process (as the service's is), alternating so that a change of load
// falls on both. The hook process counts the events its filter saw, which shows that the keys
// went through it. The system times out slow low-level hooks; the target is 0.5 ms added at the
// 99th percentile.
//
//   taskset -c CORES cmake/wine-run-display build/mingw/bench/capslock_hook_window_bench.exe [KEYS] [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kavelune/keys/capslock_hook.h"
#include "kavelune/platform/keyboard_hook.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kavelune::keys::CapsVerdict;
using kavelune::platform::LowLevelKey;

constexpr wchar_t kReadyEvent[] = L"kavelune_hook_bench_ready";
constexpr wchar_t kCountSection[] = L"kavelune_hook_bench_count";

// The hook process's filter: the service's decision and signal, and a count the bench reads.
std::atomic<bool> g_session{false};
kavelune::keys::CapsSignal g_signal;
volatile LONG* g_seen = nullptr;

bool counting_filter(const LowLevelKey& key) {
  InterlockedIncrement(g_seen);
  switch (kavelune::keys::capslock_verdict(key, g_session.load(std::memory_order_relaxed))) {
    case CapsVerdict::pass: return false;
    case CapsVerdict::signal: g_signal.send(); return true;
    case CapsVerdict::swallow: return true;
  }
  return false;
}

volatile LONG* open_count(bool create) {
  HANDLE section = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, kCountSection)
                          : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kCountSection);
  if (!section) return nullptr;
  return static_cast<volatile LONG*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 4096));
}

// --hook: installs the hook, reports ready, and keeps it until killed.
int run_hook_process() {
  g_seen = open_count(false);
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kReadyEvent);
  if (!g_seen || !ready) return 1;
  auto hook = kavelune::platform::start_keyboard_hook("capslock-hook", counting_filter, 5000ms);
  if (!hook) {
    std::fprintf(stderr, "hook: %s\n", hook.error().message.c_str());
    return 1;
  }
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}

// The key's arrival, stamped by the window procedure.
Clock::time_point g_arrived;
UINT g_awaited = 0;
bool g_got = false;

LRESULT CALLBACK window_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == g_awaited && w == 'K') {
    g_arrived = Clock::now();
    g_got = true;
  }
  return DefWindowProcW(h, m, w, l);
}

HWND open_window() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KaveluneHookBenchTarget";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                              nullptr, wc.hInstance, nullptr);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  return hwnd;
}

void pump_for(std::chrono::milliseconds how_long) {
  const auto end = Clock::now() + how_long;
  while (Clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
}

// Sends K down or up and waits for the window to receive it; the microseconds, or -1 when it
// did not arrive within a second.
double timed_key(bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = 'K';
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  g_awaited = down ? WM_KEYDOWN : WM_KEYUP;
  g_got = false;
  const auto sent = Clock::now();
  if (SendInput(1, &in, sizeof(in)) != 1) return -1;
  const auto limit = sent + 1s;
  while (!g_got && Clock::now() < limit) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return g_got ? std::chrono::duration<double, std::micro>(g_arrived - sent).count() : -1;
}

struct Times {
  std::vector<double> micros;
  int lost = 0;
  void run(int keys) {
    for (int i = 0; i < keys; ++i) {
      for (bool down : {true, false}) {
        const double us = timed_key(down);
        if (us < 0) ++lost;
        else micros.push_back(us);
      }
    }
  }
  double at(double q) {
    std::sort(micros.begin(), micros.end());
    return micros.empty() ? 0 : micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))];
  }
};

PROCESS_INFORMATION start_hook_process(HANDLE ready) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --hook";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  ResetEvent(ready);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
  if (WaitForSingleObject(ready, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
  }
  return pi;
}

void end_hook_process(PROCESS_INFORMATION& pi) {
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--hook") return run_hook_process();
  const int keys = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 4;
  volatile LONG* seen = open_count(true);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kReadyEvent);
  if (!seen || !ready) {
    std::printf("cannot create the count section or the ready event\n");
    return 1;
  }
  HWND window = open_window();
  pump_for(300ms);
  if (GetForegroundWindow() != window) {
    std::printf("skipped: the test window did not get the focus on this display\n");
    return 1;
  }
  Times without, with;
  without.run(50);  // warming: the first keys of a fresh desktop are slow
  without = {};
  LONG hook_events = 0;
  for (int r = 0; r < rounds; ++r) {
    without.run(keys);
    PROCESS_INFORMATION hook = start_hook_process(ready);
    if (!hook.hProcess) {
      std::printf("skipped: the hook process did not install its hook\n");
      return 1;
    }
    // The hook process's first calls fault its code in: a few untimed keys first, as on a
    // service that has been running.
    Times warming;
    warming.run(20);
    const LONG before = *seen;
    with.run(keys);
    hook_events += *seen - before;
    end_hook_process(hook);
    pump_for(100ms);
  }
  const size_t sent = static_cast<size_t>(rounds) * static_cast<size_t>(keys) * 2;
  std::printf("%zu key events into a test window per side (%d rounds of %d keys, down and up)\n", sent, rounds, keys);
  std::printf("  without the hook: p50 %7.1f us  p90 %7.1f us  p99 %7.1f us  max %8.1f us  lost %d\n", without.at(0.5),
              without.at(0.9), without.at(0.99), without.at(1), without.lost);
  std::printf("  with the hook:    p50 %7.1f us  p90 %7.1f us  p99 %7.1f us  max %8.1f us  lost %d  (the hook saw %ld events)\n",
              with.at(0.5), with.at(0.9), with.at(0.99), with.at(1), with.lost, static_cast<long>(hook_events));
  std::printf("  added by the hook: p50 %+.1f us  p99 %+.1f us  (target p99 <= 500 us)\n", with.at(0.5) - without.at(0.5),
              with.at(0.99) - without.at(0.99));
  DestroyWindow(window);
  return without.lost == 0 && with.lost == 0 ? 0 : 1;
}
