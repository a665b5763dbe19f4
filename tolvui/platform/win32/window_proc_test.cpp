/*
 * Sends messages to real windows and checks which handler calls follow, in what order, and what
 * state the system is left in. FakeHandler logs calls in a Script and takes its answers from it,
 * so a test sets answers, sends messages and compares the log. Made keeps a window for the length
 * of a test; its Script must be declared first, because the handler holds a reference to it.
 * System dialogs, Direct2D failures, remote sessions and fatal errors are replaced through
 * process-wide hooks, which have to be put back before the next test.
 */
#include "tolvui/platform/win32/window_proc.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tolvui/fatal.h"
#include "tolvui/platform/win32/app_host.h"
#include "tolvui/platform/win32/create_window.h"
#include "tolvui/platform/win32/d2d_renderer.h"
#include "tolvui/platform/win32/file_dialog.h"
#include "tolvui/platform/win32/software_presenter.h"
#include "tolvui/platform/win32/ui_thread.h"

namespace tolvui::platform::win32 {
namespace {

// Records the operations the platform calls, in order, and answers as told.
struct Script {
  // Short names in call order, questions ending in "?". Timers, hit-test questions and timer
  // intervals are not logged, so they cannot upset a comparison.
  std::vector<std::string> calls;
  std::vector<PointerEvent> pointers;
  std::vector<KeyEvent> keys;
  std::vector<size_t> timers;
  // The answers to the matching questions; by default the window stays open, takes no capture and
  // has no special areas.
  bool capture = false, close = false, interactive = false, drag = false;
  std::vector<TimerInterval> intervals;
  std::function<void()> on_pointer;  // runs inside operation 1
  // Called once and then dropped, so later events open nothing.
  std::function<std::vector<WindowOpen>()> windows;
  std::optional<PendingRequest> request;  // handed over once, then the thread's deferred list
  std::vector<std::string> dropped;
  POINT dropped_at = {};
  // Set by the handler's destructor, which shows when the record is freed.
  bool* destroyed = nullptr;
};

// Answers "no repaint" to its events, so an invalid window seen by a test was invalidated by the
// platform and not on the handler's request.
struct FakeHandler final : WindowHandler {
  explicit FakeHandler(Script& s) : s(s) {}
  ~FakeHandler() override {
    if (s.destroyed) *s.destroyed = true;
  }
  Script& s;
  void paint(RenderTarget&, uint32_t, uint32_t) override { s.calls.push_back("paint"); }
  bool pointer_event(const PointerEvent& e) override {
    s.calls.push_back("pointer");
    s.pointers.push_back(e);
    // Runs after the event is logged, so an event that destroys its own window still shows in the
    // list.
    if (s.on_pointer) s.on_pointer();
    return false;
  }
  bool key_event(const KeyEvent& e) override {
    s.calls.push_back("key");
    s.keys.push_back(e);
    return false;
  }
  bool close_wanted() override {
    s.calls.push_back("close?");
    return s.close;
  }
  bool wants_capture() override {
    s.calls.push_back("capture?");
    return s.capture;
  }
  bool capture_lost() override {
    s.calls.push_back("capture lost");
    return false;
  }
  WindowCommand take_window_command() override {
    s.calls.push_back("command");
    return WindowCommand::None;
  }
  std::vector<HotkeyChange> take_hotkey_changes() override {
    s.calls.push_back("hotkeys");
    return {};
  }
  std::vector<WindowOpen> take_window_requests(const WindowRegistry&) override {
    s.calls.push_back("windows");
    // The function is taken out before it is called, so messages sent while its windows are
    // created cannot ask for them again.
    return s.windows ? std::exchange(s.windows, nullptr)() : std::vector<WindowOpen>{};
  }
  std::optional<PendingRequest> take_pending_request() override {
    s.calls.push_back("request");
    // A scripted request goes first; the thread's deferred callbacks then wait for the next event.
    if (s.request) return std::exchange(s.request, std::nullopt);
    return take_deferred();
  }
  std::vector<TimerInterval> timer_intervals() override { return s.intervals; }
  bool timer_fired(size_t i) override {
    s.timers.push_back(i);
    return false;
  }
  bool files_dropped(int32_t x, int32_t y, const std::vector<std::string>& paths) override {
    s.calls.push_back("dropped");
    s.dropped = paths;
    s.dropped_at = {x, y};
    return false;
  }
  bool is_interactive_at(int32_t, int32_t) override { return s.interactive; }
  bool is_drag_area(int32_t, int32_t) override { return s.drag; }
};

// Registering a class that already exists fails, and the result is ignored, so tests can call this
// in any order.
void register_class() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = main_wnd_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TolvUiWindowClass";
  RegisterClassExW(&wc);
}

// Fixes the logical size at 400 x 300 whatever the description says. Creation may fail, which
// leaves a null handle, so tests assert on hwnd before using it.
struct Made {
  HWND hwnd = nullptr;
  Made(Script& s, Window w = {}, Renderer r = Renderer::Soft, HWND owner = nullptr) {
    register_class();
    w.width = 400, w.height = 300;
    hwnd = create_main_window(GetModuleHandleW(nullptr), w, std::make_unique<FakeHandler>(s), r, owner);
  }
  ~Made() {
    // A test may have destroyed the window itself. The quit message is taken out afterwards, since
    // it would otherwise be found by the next test that looks for one.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    MSG m;
    PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the last window's quit message
  }
};

// Packs client coordinates for mouse messages; hit tests need screen coordinates and convert them
// first.
LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

TEST(MainWindowProc, CountsClicksWithTheSystemsSettings) {
  Script s;
  Made w(s);
  ASSERT_TRUE(w.hwnd);
  // The presses follow each other at one point within the double-click time. The count stops at 3,
  // and a change of button starts it again.
  for (const UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN,
                       WM_LBUTTONDOWN}) {
    SendMessageW(w.hwnd, m, 0, at(20, 30));
  }
  std::vector<int> got;
  // Packs both facts into one number: Down is kind 0, so a first press is 1, and an Up, kind 1
  // with count 1, is 11.
  for (const PointerEvent& e : s.pointers) got.push_back(int(e.kind) * 10 + e.click_count);
  // Down 1, Up (clicks 1), Down 2, 3, 3, then right 1 and left again 1.
  EXPECT_EQ(got, (std::vector<int>{1, 11, 2, 3, 3, 1, 1}));
  EXPECT_EQ(s.pointers[5].button, 1);
  EXPECT_EQ(s.pointers[0].x, 20);
  EXPECT_EQ(s.pointers[0].y, 30);
}

TEST(MainWindowProc, CharactersSurrogatesAndKeys) {
  Script s;
  Made w(s);
  ASSERT_TRUE(w.hwnd);
  // A lone low half is dropped; 0xD83D with 0xDE00 makes one character; a high half followed by x
  // is dropped while x is kept; the control code 0x0D gives no character.
  for (const WPARAM u : {WPARAM(u'中'), WPARAM(0xDC00), WPARAM(0xD83D), WPARAM(0xDE00), WPARAM(0xD83D), WPARAM('x'),
                         WPARAM(0x0D)}) {
    SendMessageW(w.hwnd, WM_CHAR, u, 0);
  }
  SendMessageW(w.hwnd, WM_KEYDOWN, VK_F5, 0);
  SendMessageW(w.hwnd, WM_KEYUP, VK_MENU, 0);
  SendMessageW(w.hwnd, WM_KEYUP, 'A', 0);  // other releases are not the handler's
  std::u32string chars;
  for (const KeyEvent& k : s.keys) {
    if (k.key == Key::Character) chars += k.character;
  }
  EXPECT_EQ(chars, U"中\U0001F600x");
  // Three characters, F5 and the release of Alt make five; the release of A is not among them.
  ASSERT_EQ(s.keys.size(), 5u);
  EXPECT_EQ(s.keys[3].key, Key::Function);
  EXPECT_EQ(s.keys[3].function, 5);
  EXPECT_EQ(s.keys[4].key, Key::Alt);
  EXPECT_FALSE(s.keys[4].pressed);
}

TEST(MainWindowProc, TimerIdsAreOneBasedAndReachTheHandlerZeroBased) {
  Script s;
  Made w(s);
  ASSERT_TRUE(w.hwnd);
  SendMessageW(w.hwnd, WM_TIMER, 1, 0);
  SendMessageW(w.hwnd, WM_TIMER, 2, 0);
  // Id 0 must give timer 0 as well, not a wrapped-round index.
  SendMessageW(w.hwnd, WM_TIMER, 0, 0);
  EXPECT_EQ(s.timers, (std::vector<size_t>{0, 1, 0}));
}

TEST(MainWindowProc, PointerDispatchAsksThenActsThenRunsThePostEventStep) {
  Script s;
  Made w(s);
  ASSERT_TRUE(w.hwnd);
  // Creating the window may already have logged calls.
  s.calls.clear();
  // Wanting the capture at the press makes the platform take it; no longer wanting it at the
  // release makes the platform let go.
  s.capture = true;
  SendMessageW(w.hwnd, WM_LBUTTONDOWN, 0, at(5, 5));
  EXPECT_EQ(GetCapture(), w.hwnd);
  s.capture = false;
  SendMessageW(w.hwnd, WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  // The order for one message; the press and the release must both give just this. A "capture
  // lost" entry would turn up between the second "close?" and "command", where ReleaseCapture
  // runs.
  const std::vector<std::string> one = {"pointer", "capture?", "close?", "command", "hotkeys", "windows", "request"};
  std::vector<std::string> want = one;
  want.insert(want.end(), one.begin(), one.end());
  EXPECT_EQ(s.calls, want) << "releasing the capture itself is no lost capture";
}

// Stands in for the system's dialog while alive: records what reaches it and answers `paths`.
struct DialogSeam {
  std::vector<std::pair<HWND, FileDialogRequest::Kind>> shown;
  std::vector<std::string> titles;
  std::optional<std::vector<std::string>> paths;
  // Swaps the runner in and keeps the old one in a single step. The lambda holds this object's
  // address, so a seam must stay where it was built, and it reads the answer at the time of the
  // call.
  FileDialogRunner saved = std::exchange(file_dialog_runner(), [this](HWND owner, const FileDialogRequest& r) {
    shown.emplace_back(owner, r.kind);
    titles.push_back(r.title);
    return paths;
  });
  // Puts the former runner back, so the next case starts from it.
  ~DialogSeam() { file_dialog_runner() = std::move(saved); }
};

TEST(MainWindowProc, AFileRequestRunsTheDialogOwnedByTheWindowAndHandsBackItsPaths) {
  using Kind = FileDialogRequest::Kind;
  struct Case {
    Kind kind;
    std::optional<std::vector<std::string>> paths;  // none: cancelled
  };
  const Case cases[] = {{Kind::OpenFile, std::vector<std::string>{"C:\\a.txt"}},
                        {Kind::OpenFiles, std::vector<std::string>{"C:\\a", "C:\\b"}},
                        {Kind::PickFolder, std::nullopt},
                        {Kind::PickFolders, std::vector<std::string>{"C:\\d"}},
                        {Kind::SaveFile, std::vector<std::string>{"C:\\新.txt"}}};
  Script s;
  Made w(s);
  ASSERT_TRUE(w.hwnd);
  // Shown without activation, so the test leaves the focus alone.
  ShowWindow(w.hwnd, SW_SHOWNOACTIVATE);  // a hidden window has nothing to invalidate
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    DialogSeam seam;
    seam.paths = c.paths;
    bool completed = false;
    // Starts with a value no dialog returns. For the cancelled case this proves that the callback
    // was really given an empty result.
    std::optional<std::vector<std::string>> got = std::vector<std::string>{"stale"};
    FileDialogRequest r;
    r.kind = c.kind;
    r.title = "选择";
    r.done = [&](std::optional<std::vector<std::string>> p) { completed = true, got = std::move(p); };
    s.request = std::move(r);
    // Clears the invalid area left by showing the window. The handler asks for no repaint on a
    // key, so an invalid window afterwards comes from the request itself.
    ValidateRect(w.hwnd, nullptr);
    // Which key is sent does not matter: the request is fetched by the step that follows any
    // event.
    SendMessageW(w.hwnd, WM_KEYDOWN, VK_TAB, 0);
    ASSERT_EQ(seam.shown.size(), 1u);
    // The owner is the window whose message is being handled.
    EXPECT_EQ(seam.shown[0].first, w.hwnd);
    EXPECT_EQ(seam.shown[0].second, c.kind);
    EXPECT_EQ(seam.titles[0], "选择");
    EXPECT_TRUE(completed);
    EXPECT_EQ(got, c.paths);
    EXPECT_NE(GetUpdateRect(w.hwnd, nullptr, FALSE), 0) << "the window is repainted afterwards";
    // The request was moved out by the first key, so this one must find nothing to run.
    SendMessageW(w.hwnd, WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(seam.shown.size(), 1u) << "a request runs once";
  }
}

// A drop as the shell hands it over: the point and the wide paths, each ended, then an empty one.
HDROP make_drop(POINT at, const std::wstring& paths) {
  // Header, all characters and one more terminator. The caller's string must already end each path
  // with a zero; the one added by c_str is the empty path that ends the list.
  const size_t bytes = sizeof(DROPFILES) + (paths.size() + 1) * sizeof(wchar_t);
  // Zeroed memory, so the header fields not set below are 0. The receiver frees the block:
  // on_drop_files ends with DragFinish.
  HGLOBAL block = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = at;
  drop->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), paths.c_str(), (paths.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  return static_cast<HDROP>(block);
}

TEST(MainWindowProc, DroppedFilesReachTheHandlerThenThePostEventStep) {
  Script s;
  Window desc;
  desc.accepts_files = true;
  Made w(s, std::move(desc));
  ASSERT_TRUE(w.hwnd);
  s.calls.clear();
  // The explicit length is needed because the string has zeros inside: 9 units and a zero, then 4
  // units and a zero, make 15. Without it the text would end after the first path.
  SendMessageW(w.hwnd, WM_DROPFILES, WPARAM(make_drop({12, 34}, std::wstring(L"C:\\词库.txt\0C:\\b\0", 15))), 0);
  EXPECT_EQ(s.dropped, (std::vector<std::string>{"C:\\词库.txt", "C:\\b"}));
  EXPECT_EQ(s.dropped_at.x, 12);
  EXPECT_EQ(s.dropped_at.y, 34);
  // Unlike a pointer event, a drop asks about closing after the post-event step.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"dropped", "command", "hotkeys", "windows", "request", "close?"}));
  s.calls.clear();
  // A single zero is an empty first path, so the list has no files. The log stays empty because
  // the function returns before both the handler and the post-event step.
  SendMessageW(w.hwnd, WM_DROPFILES, WPARAM(make_drop({1, 1}, std::wstring(L"\0", 1))), 0);
  EXPECT_TRUE(s.calls.empty()) << "a drop without paths is not the handler's";
}

TEST(MainWindowProc, DeferredCallbacksRunAfterTheEventInTheirOrder) {
  Script s;
  Made w(s);
  ASSERT_TRUE(w.hwnd);
  std::vector<std::string> order;
  // Queues work from inside the handler's operation; "event" is added last there, yet must come
  // out first.
  s.on_pointer = [&] {
    defer([&] { order.push_back("first"); });
    defer([&] {
      order.push_back("second");
      defer([&] { order.push_back("queued by a callback"); });  // for the next event
    });
    order.push_back("event");
  };
  SendMessageW(w.hwnd, WM_LBUTTONDOWN, 0, at(5, 5));
  // The callback queued by another callback is still missing: the deferred work of one event is
  // taken as a whole, and later additions wait.
  EXPECT_EQ(order, (std::vector<std::string>{"event", "first", "second"}));
  // Without this the second event would queue the first two callbacks again, and the last entry
  // would not be the one looked for.
  s.on_pointer = nullptr;
  SendMessageW(w.hwnd, WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_EQ(order.back(), "queued by a callback");
}

TEST(MainWindowProc, CustomFrameHitCodes) {
  Script s;
  Window desc;
  desc.custom_frame = true;
  desc.centre = false;
  Made w(s, std::move(desc));
  ASSERT_TRUE(w.hwnd);
  // The hit test takes screen coordinates, so client points are converted on the way in.
  const auto hit = [&](int x, int y) {
    POINT p = {x, y};
    ClientToScreen(w.hwnd, &p);
    return int(SendMessageW(w.hwnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)));
  };
  RECT c = {};
  GetClientRect(w.hwnd, &c);
  // Three pixels from an edge is still in the sizing border; the middle of the window is plain
  // client area.
  EXPECT_EQ(hit(3, 100), HTLEFT);
  EXPECT_EQ(hit(c.right - 3, c.bottom - 3), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(100, 100), HTCLIENT);
  // The drag flag covers the whole window here, and the point near the top becomes caption.
  s.drag = true;
  EXPECT_EQ(hit(100, 20), HTCAPTION);
  // Both flags are set now. The interactive answer beats the border and the drag area.
  s.interactive = true;
  EXPECT_EQ(hit(3, 100), HTCLIENT) << "an element at the edge takes the point";
}

TEST(MainWindowProc, NestedMessagesAndDestructionDuringAnOperation) {
  Script s;
  bool handler_gone = false;
  s.destroyed = &handler_gone;
  Made w(s);
  ASSERT_TRUE(w.hwnd);
  // A child window opened by the post-event step sends its creation messages inside it.
  Script child;
  // Returns one named child with its own script, so its calls do not mix with those of the window
  // that opens it.
  s.windows = [&] {
    std::vector<WindowOpen> v(1);
    v[0].window.name = "child";
    v[0].window.width = 200, v[0].window.height = 100;
    v[0].handler = std::make_unique<FakeHandler>(child);
    return v;
  };
  // Any pointer event will do; the child is made and shown before SendMessageW returns.
  SendMessageW(w.hwnd, WM_MOUSEMOVE, 0, at(4, 4));
  HWND opened = registered_window("child");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(IsWindowVisible(opened));
  // Done before the next part, so that only the window under test is left.
  DestroyWindow(opened);
  // The window goes away while its handler's operation runs: the rest of the message stops and
  // the record (with its handler) is freed when the message returns.
  s.on_pointer = [&] {
    DestroyWindow(w.hwnd);
    // The window is gone, but the click is still being handled, so the nesting depth is not back
    // to 0 and the handler must be alive. Freeing it here would leave the rest of its own
    // operation on dead memory.
    EXPECT_FALSE(handler_gone);
  };
  s.calls.clear();
  SendMessageW(w.hwnd, WM_LBUTTONDOWN, 0, at(4, 4));
  EXPECT_TRUE(handler_gone);
  EXPECT_FALSE(IsWindow(w.hwnd));
  // pointer_dispatch finds no record after the operation and stops before it asks about the
  // capture or closing.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"pointer"}));
}

TEST(MainWindowProc, AWakeWithoutAnAppHostRepaintsEveryWindow) {
  Script a, b;
  Made first(a), second(b);
  ASSERT_TRUE(first.hwnd && second.hwnd);
  ShowWindow(first.hwnd, SW_SHOWNOACTIVATE);  // a hidden window has nothing to invalidate
  ShowWindow(second.hwnd, SW_SHOWNOACTIVATE);
  // Showing the windows made them invalid; cleared so that only the wake can make them so again.
  ValidateRect(first.hwnd, nullptr);
  ValidateRect(second.hwnd, nullptr);
  // Posted to the first window alone; the second has to be reached through the thread's window
  // list.
  post_wake(first.hwnd);
  MSG m;
  while (PeekMessageW(&m, nullptr, kWakeMessage, kWakeMessage, PM_REMOVE)) DispatchMessageW(&m);
  // Only wake messages were taken from the queue, so no WM_PAINT has had a chance to validate the
  // windows.
  EXPECT_TRUE(GetUpdateRect(first.hwnd, nullptr, FALSE));
  EXPECT_TRUE(GetUpdateRect(second.hwnd, nullptr, FALSE));
}

TEST(MainWindowProc, OnlyTheLastRegisteredWindowPostsQuit) {
  Script a, b;
  Made first(a), second(b);
  ASSERT_TRUE(first.hwnd && second.hwnd);
  MSG m;
  DestroyWindow(second.hwnd);
  // One window is still registered, so no quit may be waiting.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  DestroyWindow(first.hwnd);
  // Destroying the last one must post it. Taking it out also keeps the queue clear for what
  // follows.
  EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_TRUE(ui_thread().windows.empty());
}

TEST(MainWindowProc, ACloseVetoRunsThePostEventStepWithoutClosing) {
  // Refuses to close and counts the questions. It has no script, since the test looks only at the
  // count and at the window.
  struct Veto final : WindowHandler {
    int asked = 0;
    void paint(RenderTarget&, uint32_t, uint32_t) override {}
    bool close_requested() override { return ++asked, false; }
  };
  register_class();
  auto handler = std::make_unique<Veto>();
  // Ownership moves to the window below; the plain pointer stays good until the window is
  // destroyed.
  Veto* veto = handler.get();
  Window desc;
  HWND hwnd = create_main_window(GetModuleHandleW(nullptr), desc, std::move(handler), Renderer::Soft, nullptr);
  ASSERT_TRUE(hwnd);
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd));
  // Asked once for one message: a refusal does not lead to another question.
  EXPECT_EQ(veto->asked, 1);
  // Destroying directly asks nothing, so the veto cannot keep the window open here.
  DestroyWindow(hwnd);
  MSG m;
  PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// Turns a fatal error into an exception that a test can catch.
[[noreturn]] void throw_fatal(std::string_view message) { throw std::runtime_error(std::string(message)); }

// Centred in the work area, and a window taller than the work area keeps its top edge (the
// caption) on it instead of being centred off the screen.
TEST(CreateMainWindow, CentredInTheWorkArea) {
  register_class();
  RECT work = {};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  UINT dpi = GetDpiForSystem();
  if (dpi == 0) dpi = 96;
  const float scale = float(dpi) / 96.0f;
  // The second height is 200 logical pixels more than the work area holds: with 1040 pixels at
  // scale 1 it is 1240, which plain centring would start 100 pixels above the top.
  for (const int32_t logical_h : {300, int32_t((work.bottom - work.top) / scale) + 200}) {
    Script s;
    Window desc;
    // The custom frame adds no borders, so the height asked for is also the outer height.
    desc.custom_frame = true, desc.resizable = false, desc.width = 400, desc.height = logical_h;
    HWND hwnd = create_main_window(GetModuleHandleW(nullptr), desc, std::make_unique<FakeHandler>(s), Renderer::Soft, nullptr);
    ASSERT_TRUE(hwnd);
    RECT r = {};
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    // Computed from the window's real size, so only the placement is tested; one pixel is left for
    // rounding. The check on the top edge stands by itself and would catch a wrong centred_in too.
    const ScreenPoint want =
        centred_in({work.left, work.top, work.right, work.bottom}, r.right - r.left, r.bottom - r.top);
    EXPECT_NEAR(r.left, want.x, 1) << logical_h;
    EXPECT_NEAR(r.top, want.y, 1) << logical_h;
    EXPECT_GE(r.top, work.top) << logical_h;
    // Destroyed inside the loop, because the handler refers to this round's script.
    DestroyWindow(hwnd);
    MSG m;
    PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
}

TEST(CreateMainWindow, RendererChoiceFollowsTheSwitchAndTheSession) {
  // On a machine without a Direct2D device set the expectation becomes software, so the table can
  // be used there as well.
  const bool d2d = shared_d2d_devices() != nullptr;
  // A renderer asked for by name (Gpu, or the switch) keeps Direct2D: only Auto without the
  // switch times its first frames and may fall back.
  struct Case { Renderer r; const char* env; bool remote; bool want_d2d; bool watched = false; };
  // Fields are renderer, switch, remote session, Direct2D wanted, frame watch wanted. A switch of
  // "1" lifts Soft to Direct2D, but not in a remote session, and it turns off the timing that Auto
  // would otherwise have.
  for (const Case& c : std::initializer_list<Case>{{Renderer::Soft, nullptr, false, false},
                                                   {Renderer::Soft, "0", false, false},
                                                   {Renderer::Soft, "", false, false},
                                                   {Renderer::Soft, "1", false, true},
                                                   {Renderer::Soft, "1", true, false},
                                                   {Renderer::Auto, nullptr, false, true, true},
                                                   {Renderer::Auto, "1", false, true},
                                                   {Renderer::Auto, nullptr, true, false},
                                                   {Renderer::Gpu, nullptr, false, true}}) {
    // An empty value removes the variable, which is how the unset cases are made.
    _putenv_s("TOLVUI_D2D", c.env ? c.env : "");
    set_remote_session_for_test(c.remote);
    Script s;
    Made w(s, {}, c.r);
    ASSERT_TRUE(w.hwnd);
    // Looks at the renderer's real type instead of the record's flag, so the two cannot agree by
    // mistake.
    const bool is_d2d = dynamic_cast<D2dRenderer*>(record_of(w.hwnd)->renderer.get()) != nullptr;
    EXPECT_EQ(is_d2d, c.want_d2d && d2d) << int(c.r) << " " << (c.env ? c.env : "unset") << " " << c.remote;
    EXPECT_EQ(record_of(w.hwnd)->frame_watch.has_value(), c.watched)
        << int(c.r) << " " << (c.env ? c.env : "unset") << " " << c.remote;
  }
  // Gpu has no fallback: in a remote session creation ends in a fatal error, which the hook makes
  // catchable. It is set only now, so the cases above run without it.
  set_fatal_hook(throw_fatal);
  set_remote_session_for_test(true);
  Script s;
  EXPECT_THROW(Made(s, {}, Renderer::Gpu), std::runtime_error);
  // Hook, session and switch belong to the whole process and would carry over into later tests.
  set_fatal_hook(nullptr);
  set_remote_session_for_test(std::nullopt);
  _putenv_s("TOLVUI_D2D", "");
  MSG m;
  // An object whose constructor threw gets no destructor call, so the clean-up done by Made is
  // repeated here.
  PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST(MainWindowProc, Direct2dLossRebuildsThenGivesWayToSoftware) {
  if (!shared_d2d_devices()) GTEST_SKIP() << "no hardware Direct3D 11 device here";
  set_remote_session_for_test(false);
  Script s;
  Made w(s, {}, Renderer::Auto);
  ASSERT_TRUE(w.hwnd);
  // Goes through the record each time, because the renderer behind it is replaced during the test.
  const auto renderer_is_d2d = [&] { return dynamic_cast<D2dRenderer*>(record_of(w.hwnd)->renderer.get()) != nullptr; };
  const auto paint = [&] {
    InvalidateRect(w.hwnd, nullptr, FALSE);
    // UpdateWindow sends WM_PAINT straight to the window and returns after it, so the result can
    // be checked on the next line.
    UpdateWindow(w.hwnd);
  };
  ASSERT_TRUE(renderer_is_d2d());
  // Over Wine's software GL these frames are slow enough for the frame watch to go back to
  // software on its own; this test is about device loss alone.
  record_of(w.hwnd)->frame_watch.reset();
  ShowWindow(w.hwnd, SW_SHOW);  // a hidden window is never painted
  UpdateWindow(w.hwnd);
  // A device lost at Present: the frame is not validated, so the window paints again and the
  // renderer is rebuilt on the way.
  set_d2d_fault_hook([](D2dCall c) { return c == D2dCall::Present ? DXGI_ERROR_DEVICE_REMOVED : S_OK; });
  paint();
  set_d2d_fault_hook(nullptr);
  EXPECT_TRUE(GetUpdateRect(w.hwnd, nullptr, FALSE)) << "a lost frame leaves the window invalid";
  s.calls.clear();
  // The window is still invalid from the lost frame, so this paints without another invalidation.
  // One paint shows that rebuilding and drawing fit in the same message.
  UpdateWindow(w.hwnd);
  EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "paint"), 1);
  EXPECT_FALSE(GetUpdateRect(w.hwnd, nullptr, FALSE));
  EXPECT_TRUE(renderer_is_d2d());
  // No device can be made again: after three failed rebuilds the window paints in software.
  set_d2d_fault_hook([](D2dCall c) {
    return c == D2dCall::Present || c == D2dCall::CreateDevice ? DXGI_ERROR_DEVICE_REMOVED : S_OK;
  });
  // The limit of five keeps a window that never switches from looping for ever; the check after
  // the loop then fails.
  for (int i = 0; i < 5 && renderer_is_d2d(); ++i) paint();
  set_d2d_fault_hook(nullptr);
  EXPECT_TRUE(dynamic_cast<SoftwarePresenter*>(record_of(w.hwnd)->renderer.get()));
  s.calls.clear();
  UpdateWindow(w.hwnd);  // the switch left the window invalid
  EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "paint"), 1);
  EXPECT_FALSE(GetUpdateRect(w.hwnd, nullptr, FALSE));
  set_remote_session_for_test(std::nullopt);
}

// Covers the time between creating an Auto window and having its device, both for a device that
// arrives and for one that cannot be made.
TEST(CreateMainWindow, AutoPaintsInSoftwareUntilItsDeviceIsMade) {
  if (!shared_d2d_devices()) GTEST_SKIP() << "no hardware Direct3D 11 device here";
  set_remote_session_for_test(false);
  const auto d2d_of = [](HWND h) { return dynamic_cast<D2dRenderer*>(record_of(h)->renderer.get()); };
  // The finished device is announced by a message, so the thread has to keep dispatching while it
  // waits. 2000 rounds with 5 ms of sleep each give up after some ten seconds.
  const auto pump_until = [](const auto& done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Sleep(5);
    }
  };
  const auto paints = [](const Script& s) { return std::count(s.calls.begin(), s.calls.end(), "paint"); };
  // Two windows ask while the thread has no set: one device is made for both, and the shown one
  // has its first frame before it is there.
  release_shared_d2d_devices();
  Script s1, s2;
  Made a(s1, {}, Renderer::Auto), b(s2, {}, Renderer::Auto);
  ASSERT_TRUE(a.hwnd && b.hwnd);
  // Neither has Direct2D right after creation.
  EXPECT_FALSE(d2d_of(a.hwnd));
  EXPECT_FALSE(d2d_of(b.hwnd));
  ShowWindow(a.hwnd, SW_SHOW);
  UpdateWindow(a.hwnd);
  // Painted by the software presenter, before any message about the device has been dispatched.
  EXPECT_EQ(paints(s1), 1);
  pump_until([&] { return d2d_of(a.hwnd) && d2d_of(b.hwnd); });
  ASSERT_TRUE(d2d_of(a.hwnd) && d2d_of(b.hwnd));
  // The same generation means the same device set.
  EXPECT_EQ(d2d_of(a.hwnd)->generation(), d2d_of(b.hwnd)->generation());
  EXPECT_EQ(paints(s1), 2) << "the change-over repaints the shown window";
  // A device that cannot be made: the window keeps painting in software and asks no more.
  release_shared_d2d_devices();
  // Must stay in place until the wait is over, because the device is tried during it and not when
  // the window is created.
  set_d2d_fault_hook([](D2dCall c) { return c == D2dCall::CreateDevice ? E_FAIL : S_OK; });
  Script s3;
  Made c(s3, {}, Renderer::Auto);
  ASSERT_TRUE(c.hwnd);
  // The flag falls on failure too, so it marks the end of the attempt and not its success.
  pump_until([&] { return !record_of(c.hwnd)->d2d_pending; });
  set_d2d_fault_hook(nullptr);
  EXPECT_FALSE(record_of(c.hwnd)->d2d_pending);
  EXPECT_FALSE(d2d_of(c.hwnd));
  EXPECT_TRUE(dynamic_cast<SoftwarePresenter*>(record_of(c.hwnd)->renderer.get()));
  set_remote_session_for_test(std::nullopt);
}

// A real app host window, as platform::run makes it, for the main window `main`.
struct Host {
  HWND hwnd = nullptr;
  // The window takes this over and frees it when it is destroyed, so nothing here may delete it.
  AppHostState* state = new AppHostState{nullptr, nullptr, nullptr, Renderer::Soft};
  explicit Host(HWND main) {
    state->main_window = main;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = app_host_wnd_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TolvUiAppHostClass";
    RegisterClassExW(&wc);
    // A message-only window: never shown and outside broadcasts. The state travels as the creation
    // parameter.
    hwnd = CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, state);
    // Lets the thread's other code find the host; hotkey changes and tray actions depend on it.
    ui_thread().app_host = hwnd;
  }
  ~Host() {
    // Cleared first, so that nothing run by the destruction finds a host that is going away. A
    // Host is declared after its main window and so goes before it.
    ui_thread().app_host = nullptr;
    if (hwnd) DestroyWindow(hwnd);  // frees the state, unregisters, removes the icon
  }
};

TEST(AppHost, GlobalHotkeysAreTheSystemsAndReachTheirCallbacks) {
  Script s;
  Made main(s);
  ASSERT_TRUE(main.hwnd);
  Host host(main.hwnd);
  ASSERT_TRUE(host.hwnd);
  int fired = 0;
  auto set = std::make_unique<HotkeySet>();
  // Builds Ctrl+Alt+Shift with a function key, a combination other programs are unlikely to hold.
  const auto f = [](uint8_t n) {
    Shortcut k;
    k.ctrl = k.alt = k.shift = true;
    k.key = Key::Function;
    k.function = n;
    return k;
  };
  // The callback counts its calls and answers with a window command, which the host has to apply
  // to the main window.
  set->entries.push_back({[&fired](WindowCommand& c) { ++fired, c = WindowCommand::Hide; }, f(9)});
  set->window = host.hwnd;
  register_hotkeys(set->entries, host.hwnd);
  host.state->hotkeys = std::move(set);
  // Stops here when the combination could not be had, since the rest relies on it.
  ASSERT_TRUE(host.state->hotkeys->entries[0].registered);
  // The system holds the combination now: nobody else gets it.
  Script other_script;
  Made other(other_script);
  // The id and window differ, yet it must fail: a combination has one holder in the whole system.
  EXPECT_FALSE(register_hotkey(other.hwnd, 7, f(9)));
  // Shown first, so that the hiding below is a visible change.
  ShowWindow(main.hwnd, SW_SHOW);
  // The message's parameter is the entry's index, here 0; the 5 further down is past the end of
  // the list and must do nothing.
  SendMessageW(host.hwnd, WM_HOTKEY, 0, 0);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(IsWindowVisible(main.hwnd)) << "the callback's window command reached the main window";
  SendMessageW(host.hwnd, WM_HOTKEY, 5, 0);  // no such entry
  EXPECT_EQ(fired, 1);
  // Rebound: the old combination is free, the new one taken; disabled: free again.
  apply_app_hotkey_changes({{0, f(10)}});
  // Being able to register it proves it is free; it is given back at once so that it does not get
  // in the way of later checks.
  EXPECT_TRUE(register_hotkey(other.hwnd, 7, f(9)));
  UnregisterHotKey(other.hwnd, 7);
  EXPECT_FALSE(register_hotkey(other.hwnd, 8, f(10)));
  // False in place of a shortcut switches the entry off.
  apply_app_hotkey_changes({{0, false}});
  EXPECT_TRUE(register_hotkey(other.hwnd, 8, f(10)));
  UnregisterHotKey(other.hwnd, 8);
}

TEST(AppHost, TrayClicksRunTheirActions) {
  Script s;
  Made main(s);
  ASSERT_TRUE(main.hwnd);
  Host host(main.hwnd);
  ASSERT_TRUE(host.hwnd);
  std::vector<std::string> clicks;
  TrayConfig config;
  config.tooltip = "托盘";
  // A callback does not act itself: it adds actions to the list, and the host runs them
  // afterwards.
  config.on_click = [&clicks](std::vector<TrayAction>& a) {
    clicks.push_back("click");
    a.push_back(TrayShow{});
  };
  config.on_double_click = [&clicks](std::vector<TrayAction>& a) {
    clicks.push_back("double");
    a.push_back(TrayHide{});
  };
  add_tray_icon(*host.state, host.hwnd, std::move(config));
  // Without a notification area the icon cannot be added and the clicks have nothing to work on.
  if (!host.state->tray) GTEST_SKIP() << "no notification area on this desktop";
  // The icon reports the mouse message in the last parameter. A single click acts on the release,
  // and the window, hidden since creation, must now be visible.
  SendMessageW(host.hwnd, kTrayMessage, 0, WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(main.hwnd));
  SendMessageW(host.hwnd, kTrayMessage, 0, WM_LBUTTONDBLCLK);
  EXPECT_FALSE(IsWindowVisible(main.hwnd));
  SendMessageW(host.hwnd, kTrayMessage, 0, WM_MOUSEMOVE);  // not a click
  EXPECT_EQ(clicks, (std::vector<std::string>{"click", "double"}));
  // A balloon on the icon the host holds.
  run_tray_actions(main.hwnd, {TrayNotify{"标题", "正文"}});
  // Showing a balloon must not remove or replace the icon.
  EXPECT_TRUE(host.state->tray);
}

TEST(CreateMainWindow, ClientAreaIsTheAskedSizeWithOrWithoutTheCustomFrame) {
  for (const bool custom : {false, true}) {
    Script s;
    Window desc;
    desc.custom_frame = custom;
    desc.centre = false;
    Made w(s, std::move(desc));  // 400 x 300
    ASSERT_TRUE(w.hwnd);
    // The size asked for is logical: 400 x 300 at 144 dpi must give a client area of 600 x 450,
    // with either frame.
    const UINT dpi = GetDpiForWindow(w.hwnd);
    const double scale = dpi == 0 ? 1.0 : dpi / 96.0;
    RECT c = {};
    GetClientRect(w.hwnd, &c);
    EXPECT_EQ(c.right, std::lround(400 * scale)) << "custom frame " << custom;
    EXPECT_EQ(c.bottom, std::lround(300 * scale)) << "custom frame " << custom;
  }
}

TEST(CreateMainWindow, OuterSizeFollowsTheScale) {
  // The same logical size at two scales, each with its matching dpi.
  const SIZE at100 = outer_size_for(800, 600, 1.0f, 96);
  const SIZE at150 = outer_size_for(800, 600, 1.5f, 144);
  RECT frame100 = {0, 0, 0, 0};
  // Starting from an empty rectangle, left comes out negative, so right minus left is the width of
  // both borders together.
  AdjustWindowRectExForDpi(&frame100, WS_OVERLAPPEDWINDOW, FALSE, 0, 96);
  EXPECT_EQ(at100.cx, 800 + frame100.right - frame100.left);
  // 800 x 600 at scale 1.5 is 1200 x 900 before the frame, so the outer size cannot be smaller.
  EXPECT_GE(at150.cx, 1200);
  EXPECT_GE(at150.cy, 900);
}

}  // namespace
}  // namespace tolvui::platform::win32
