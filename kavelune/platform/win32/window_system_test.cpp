// The Win32 layered windows on a real desktop: run under Wine with an X display (xvfb-run).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kavelune/platform/window_system.h"

namespace kavelune::platform {
namespace {

// The id is the window handle's own value as an integer, so casting it back lets a test go past
// WindowSystem and send raw Win32 messages to the window.
HWND hwnd_of(WindowId id) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(id)); }

TEST(Win32Windows, LayeredTopMostWindowsThatNeverActivate) {
  auto ws = make_window_system();
  auto first = ws->create_window("KaveluneTestWindow", 400, 200);
  ASSERT_TRUE(first) << first.error().message;
  auto second = ws->create_window("KaveluneTestWindow", 120, 40);
  ASSERT_TRUE(second) << "a class registered before is fine: " << second.error().message;
  const LONG_PTR ex = GetWindowLongPtrW(hwnd_of(*first), GWL_EXSTYLE);
  // Each style bit is tested by itself, so a failure prints the one that is missing, in hex.
  for (LONG_PTR style : {LONG_PTR(WS_EX_NOACTIVATE), LONG_PTR(WS_EX_LAYERED), LONG_PTR(WS_EX_TOOLWINDOW),
                         LONG_PTR(WS_EX_TOPMOST)}) {
    EXPECT_TRUE(ex & style) << std::hex << style;
  }
  EXPECT_FALSE(ws->is_visible(*first));
  // SendMessageW to a window of the calling thread runs its window procedure directly and returns
  // its answer, so no pumping is needed here. MA_NOACTIVATE is what keeps a click from activating
  // the window.
  EXPECT_EQ(SendMessageW(hwnd_of(*first), WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  EXPECT_EQ(SendMessageW(hwnd_of(*first), WM_NCHITTEST, 0, 0), HTCLIENT);
  EXPECT_NE(ws->describe(*first).find("hwnd=0x"), std::string::npos);

  std::vector<uint8_t> pixels(60 * 30 * 4, 0);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = pixels[i + 3] = 0xFF;  // opaque blue
  // The buffer holds 60 * 30 * 4 = 7200 bytes, while 61 x 30 would need 7320.
  EXPECT_FALSE(ws->present(*first, pixels, 61, 30, 255)) << "the buffer must match the size";
  ASSERT_TRUE(ws->present(*first, pixels, 60, 30, 255));
  // Read before the window is shown, so that the comparison below catches an activation whatever
  // window, or none, was in front.
  HWND before = GetForegroundWindow();
  ws->show_at(*first, 50, 60, 60, 30);
  ws->pump_messages({});
  EXPECT_TRUE(ws->is_visible(*first));
  // The rectangle holds edges, not a size: 50 + 60 = 110 on the right and 60 + 30 = 90 at the
  // bottom.
  EXPECT_EQ(ws->window_rect(*first), (ScreenRect{50, 60, 110, 90}));
  EXPECT_EQ(GetForegroundWindow(), before) << "showing takes no activation";
  ws->move(*first, 70, 80);
  // Only the position may change, so the 60 x 30 size carries over: 70 + 60 = 130 and 80 + 30 =
  // 110.
  EXPECT_EQ(ws->window_rect(*first), (ScreenRect{70, 80, 130, 110}));
  ws->hide(*first);
  EXPECT_FALSE(ws->is_visible(*first));
  ws->destroy_window(*second);
  ws->destroy_window(*first);
}

// One call puts the frame on a hidden window, moves and sizes it and shows it without taking the
// activation; a second one at another size and place changes all of it at once.
TEST(Win32Windows, PresentAtShowsTheFrameAtItsSizeAndPlace) {
  auto ws = make_window_system();
  auto id = ws->create_window("KaveluneTestPresentAt", 400, 200);
  ASSERT_TRUE(id) << id.error().message;
  std::vector<uint8_t> small(40 * 20 * 4, 0xFF), wide(90 * 30 * 4, 0xFF);
  // 41 x 20 needs 3280 bytes and the buffer has 3200. The refusal has to come before anything is
  // shown, which the next check confirms.
  EXPECT_FALSE(ws->present_at(*id, small, 10, 10, 41, 20, 255)) << "the buffer must match the size";
  EXPECT_FALSE(ws->is_visible(*id));
  HWND before = GetForegroundWindow();
  ASSERT_TRUE(ws->present_at(*id, small, 30, 40, 40, 20, 255));
  ws->pump_messages({});
  EXPECT_TRUE(ws->is_visible(*id));
  // The window was created at 400 x 200, so a width of 40 and a height of 20 here prove that the
  // size came from the call.
  EXPECT_EQ(ws->window_rect(*id), (ScreenRect{30, 40, 70, 60}));
  EXPECT_EQ(GetForegroundWindow(), before) << "showing takes no activation";
  ASSERT_TRUE(ws->present_at(*id, wide, 5, 45, 90, 30, 255));
  EXPECT_EQ(ws->window_rect(*id), (ScreenRect{5, 45, 95, 75}));
  EXPECT_TRUE(GetWindowLongPtrW(hwnd_of(*id), GWL_EXSTYLE) & WS_EX_TOPMOST);
  ws->destroy_window(*id);
}

TEST(Win32Windows, PointerMessagesReachTheHandlerOnce) {
  auto ws = make_window_system();
  auto id = ws->create_window("KaveluneTestPointer", 100, 100);
  ASSERT_TRUE(id);
  HWND hwnd = hwnd_of(*id);
  // Sent before a handler is set, to show that the window procedure copes without one.
  EXPECT_EQ(SendMessageW(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4)), 0) << "no handler: the default procedure";
  std::vector<PointerMessage> seen;
  ws->set_pointer_handler(*id, [&](const PointerMessage& m) {
    seen.push_back(m);
    // This runs the window procedure again while the handler is still on the stack. Were the
    // nested press passed to the handler, it would send another one, and so on without end.
    if (m.kind == PointerKind::left_down) SendMessageW(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(9, 9));  // re-entrant
    // Refusing the right press sends it on to the default procedure, but it has been recorded by
    // then and still counts below.
    return m.kind != PointerKind::right_down;
  });
  // Both coordinates travel as 16-bit halves of LPARAM. -2 is packed as 0xFFFE and must be read
  // back as signed, or y would come out as 65534.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, -2 & 0xFFFF));
  SendMessageW(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(7, 8));
  // The wheel step sits in the high word of WPARAM, again as a signed 16-bit value: -120 is packed
  // as 65416.
  SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
  SendMessageW(hwnd, WM_RBUTTONDOWN, 0, 0);
  // TRUE tells the system that the cursor has been dealt with. It follows from the handler
  // returning true for set_cursor.
  EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, WPARAM(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), TRUE);
  SendMessageW(hwnd, WM_RBUTTONUP, 0, 0);  // not forwarded
  // Six messages were sent from the test and one from inside the handler. The nested press and the
  // right-button release are left out, which gives five. The assertion stops the test before the
  // indexing below could run past the end.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].kind, PointerKind::move);
  EXPECT_EQ(seen[0].x, 5);
  EXPECT_EQ(seen[0].y, -2);
  EXPECT_EQ(seen[1].kind, PointerKind::left_down) << "the nested press was not handed to the running handler";
  EXPECT_EQ(seen[2].kind, PointerKind::wheel);
  EXPECT_EQ(seen[2].wheel_delta, -120);
  EXPECT_EQ(seen[3].kind, PointerKind::right_down);
  EXPECT_EQ(seen[4].kind, PointerKind::set_cursor);
  ws->destroy_window(*id);
}

TEST(Win32Windows, ColourSetChangeFlagAndMonitors) {
  auto ws = make_window_system();
  auto id = ws->create_window("KaveluneTestSettings", 10, 10);
  ASSERT_TRUE(id);
  EXPECT_FALSE(ws->take_colour_set_changed());
  // LPARAM points to the name of the setting that changed, and another name must leave the flag
  // alone.
  SendMessageW(hwnd_of(*id), WM_SETTINGCHANGE, 0, LPARAM(L"WindowMetrics"));
  // A null name must be tolerated, not read as a string.
  SendMessageW(hwnd_of(*id), WM_SETTINGCHANGE, 0, 0);
  EXPECT_FALSE(ws->take_colour_set_changed());
  SendMessageW(hwnd_of(*id), WM_SETTINGCHANGE, 0, LPARAM(L"ImmersiveColorSet"));
  EXPECT_TRUE(ws->take_colour_set_changed());
  EXPECT_FALSE(ws->take_colour_set_changed()) << "read and cleared at once";
  auto monitor = ws->monitor_near({10, 10});
  ASSERT_TRUE(monitor);
  EXPECT_GT(monitor->work.width(), 0);
  // The work area is the monitor less the task bar, so its bottom edge may equal the full one but
  // not pass it.
  EXPECT_LE(monitor->work.bottom, monitor->full.bottom);
  EXPECT_GT(ws->screen_dpi(), 0);
  ws->destroy_window(*id);
}

TEST(Win32Windows, TheUiThreadNameIsItsThreadDescription) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time because a system without the function would otherwise fail to load the
  // test program at all.
  const auto get = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (!get) GTEST_SKIP() << "no thread descriptions on this system";
  std::wstring seen;
  // A thread of its own keeps the test runner's name unchanged. It is joined at once, so `seen` is
  // complete before it is compared.
  std::thread([&] {
    set_thread_name("ui-manager");
    PWSTR text = nullptr;
    if (SUCCEEDED(get(GetCurrentThread(), &text)) && text) {
      // The text is copied first, because the system allocated the buffer and the caller must
      // release it with LocalFree.
      seen = text;
      LocalFree(text);
    }
  }).join();
  EXPECT_EQ(seen, L"ui-manager");
}

}  // namespace
}  // namespace kavelune::platform
