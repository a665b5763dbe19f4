// The window-handler operations the platform calls after events: pending requests and the
// deferred callbacks, hotkey changes, dropped files, the hit report, the key hook, the input
// method's forwarding, the autofocus selection, rectangle damage from a frame hook, and the
// frame interval.
#include <gtest/gtest.h>

#include "kavelune/ui/draw/fake_text.h"
#include "tolvui/app/headless.h"
#include "tolvui/app/window_handler.h"
#include "tolvui/paint/frame_interval.h"
#include "tolvui/tolvui_testing.h"
#include "tolvui/ui/button.h"
#include "tolvui/ui/widgets.h"

namespace tolvui {
namespace {

// Builds a fresh text system over the fake backend, so these windows don't go through
// TextSystem::create.
std::unique_ptr<TextSystem> handler_fake_text() {
  return std::make_unique<TextSystem>(kavelune::ui::draw::make_fake_text_backend());
}

// The window is declared before the driver because the driver is built on it and must be destroyed
// first. The frame in the constructor means that layout and initial focus are done before a test
// sends its first event.
struct HWin {
  explicit HWin(Element root, uint32_t w = 200, uint32_t h = 200)
      : window(std::move(root), {}, handler_fake_text()), driver(window, w, h) {
    driver.frame();
  }
  WindowState window;
  HeadlessDriver driver;
};

Element full_column() { return column().with_width(Length::fill()).with_height(Length::fill()); }

// A focusable box that records what reaches it, as a text field would.
struct InputLog {
  std::vector<KeyEvent> keys;
  std::vector<uint64_t> ime_words;
};
class InputStub final : public Widget {
 public:
  explicit InputStub(std::shared_ptr<InputLog> log) : log_(std::move(log)) {}
  TextExtent measure(int32_t, int32_t, const StyleBlock&, TextSystem&) override { return {80, 20}; }
  void paint(const PaintArgs&, Canvas&, const StyleBlock&) override {}
  bool focusable() const override { return true; }
  // Logs a key before deciding on it, so unhandled keys are recorded too. Enter alone is consumed;
  // the others go on to the window's key hook.
  bool event(EventContext&, const Event& e) override {
    if (e.kind != Event::Kind::Key) return false;
    log_->keys.push_back(e.key);
    return e.key.key == Key::Enter;
  }
  void ime_update(uint64_t a, uint64_t b, uint64_t c) override { log_->ime_words.insert(log_->ime_words.end(), {a, b, c}); }
  // The sum shows that both arguments arrived: 2 and 3 must come back as 5.
  std::optional<int64_t> ime_query(uint64_t a, uint64_t b) const override { return int64_t(a + b); }
  std::string ime_selected_text(uint64_t, uint64_t) const override { return "选中"; }

 private:
  std::shared_ptr<InputLog> log_;
};

// The tests below show the autofocus values at work: with 0 the box is focused by the first frame,
// with 1 it is also sent a select-all, and with 2 it stays unfocused until Tab.
Element input_stub(std::shared_ptr<InputLog> log, uint8_t autofocus) {
  Element e = plain().set_widget(std::make_unique<InputStub>(std::move(log)));
  e.autofocus = autofocus;
  e.focusable = 2;
  return e;
}

// Two sources feed one call: the window's own dialog request and the list filled by defer. The
// callbacks are deferred before the click, yet the dialog must come out first, so the order
// doesn't depend on which was asked for earlier.
TEST(PendingRequest, WindowRequestFirstThenTheDeferredCallbacks) {
  std::vector<std::string> ran;
  Element root = full_column();
  Element target = plain().with_width(Length::Px(50)).with_height(Length::Px(50));
  target.on_event = [](EventContext& ctx, const Event& e) {
    if (e.kind != Event::Kind::Press) return false;
    // Both requests are made in one press, so the second must overwrite the first before the
    // platform takes either.
    ctx.request(FileDialogRequest{FileDialogRequest::Kind::OpenFile, "旧的", {}, {}, {}, {}});
    ctx.request(FileDialogRequest{FileDialogRequest::Kind::PickFolder, "选择文件夹", {}, {}, {}, {}});
    return true;
  };
  root.push(std::move(target));
  HWin w(std::move(root));
  EXPECT_FALSE(w.window.take_pending_request());

  defer([&] { ran.push_back("一"); });
  defer([&] { ran.push_back("二"); });
  w.driver.click(10, 10);
  std::optional<PendingRequest> r = w.window.take_pending_request();
  ASSERT_TRUE(r);
  const auto* dialog = std::get_if<FileDialogRequest>(&*r);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title, "选择文件夹") << "a later request replaces an earlier one";
  EXPECT_EQ(dialog->kind, FileDialogRequest::Kind::PickFolder);

  r = w.window.take_pending_request();
  ASSERT_TRUE(r);
  auto* deferred = std::get_if<DeferredCallbacks>(&*r);
  ASSERT_NE(deferred, nullptr);
  EXPECT_TRUE(ran.empty()) << "taking the list runs nothing";
  // Running is left to the taker, and the callbacks run in the order they were deferred.
  deferred->run();
  EXPECT_EQ(ran, (std::vector<std::string>{"一", "二"}));
  EXPECT_FALSE(w.window.take_pending_request()) << "the list was taken whole";
}

// The window and the test hold the same queue through a shared pointer. Taking must return the
// changes in order and empty the queue itself, which is why the test looks at its own pointer
// afterwards.
TEST(HotkeyChanges, TakenOnceFromTheSharedQueue) {
  HWin w(full_column());
  EXPECT_TRUE(w.window.take_hotkey_changes().empty()) << "no queue";
  auto queue = std::make_shared<HotkeyQueue>();
  w.window.set_hotkey_queue(queue);
  queue->push_back({1, false});
  queue->push_back({0, Shortcut{true, true, false, false, Key::Character, U'a'}});
  const std::vector<HotkeyChange> taken = w.window.take_hotkey_changes();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].index, 0u);
  EXPECT_TRUE(queue->empty());
  EXPECT_TRUE(w.window.take_hotkey_changes().empty());
}

// The point (20, 20) lies in the inner 60 x 60 box, which has no drop callback, so the drop must
// climb to the column around it. The toast shows that what a callback does through its context
// takes effect.
TEST(DropFiles, FirstNodeOnTheHitPathThatTakesDrops) {
  std::vector<std::string> got;
  int calls = 0;
  Element outer = full_column().on_files_dropped([&](EventContext& ctx, const std::vector<std::string>& paths) {
    ++calls;
    got = paths;
    ctx.show_toast({"已接收"});
  });
  outer.push(plain().with_width(Length::Px(60)).with_height(Length::Px(60)));  // takes none itself
  HWin w(std::move(outer));
  auto handler = window_handler_over(std::make_unique<WindowState>(full_column(), WindowOptions{}, handler_fake_text()));
  EXPECT_FALSE(handler->files_dropped(10, 10, {"C:\\a.txt"})) << "no node takes drops";

  EXPECT_TRUE(w.window.drop_files(20, 20, {"C:\\a.txt", "D:\\目录"}));
  EXPECT_EQ(got, (std::vector<std::string>{"C:\\a.txt", "D:\\目录"}));
  EXPECT_EQ(w.window.toasts().toasts.size(), 1u) << "the callback's outcome is applied";
  // (150, 150) is on the column outside the inner box. A second call also proves that the callback
  // survives being run once.
  EXPECT_TRUE(w.window.drop_files(150, 150, {"C:\\b.txt"})) << "the callback was put back";
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(w.window.drop_files(500, 500, {"C:\\c.txt"})) << "outside every node";
  EXPECT_EQ(calls, 2);
}

TEST(HitReport, LastPointerEventsHit) {
  bool clicked = false;
  Element root = full_column();
  root.push(Button::make("确定").click([&](EventContext&) { clicked = true; }));
  root.push(plain().with_width(Length::Px(50)).with_height(Length::Px(50)).background(hex(0xDDDDDD)));
  auto state = std::make_unique<WindowState>(std::move(root), WindowOptions{}, handler_fake_text());
  // Moving the unique_ptr into the handler below leaves the WindowState where it is, so this
  // reference and the driver stay usable while the handler lives.
  WindowState& window = *state;
  HeadlessDriver d(window, 200, 200);
  d.frame();
  auto handler = window_handler_over(std::move(state));
  const NodeTree& tree = window.tree();
  const NodeId button = tree.node(*tree.root)->children[0];
  const NodeId box = tree.node(*tree.root)->children[1];
  // Press points come from the laid-out rectangle, so the test doesn't depend on the button's
  // size.
  const IntRect b = tree.absolute_rect(button);

  d.press(b.x + 2, b.y + 2);
  std::optional<HitReport> r = handler->hit_report();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->hit);
  EXPECT_TRUE(r->node == button);
  EXPECT_EQ(r->bounds, b);
  EXPECT_TRUE(r->consumed);
  d.release(b.x + 2, b.y + 2);
  EXPECT_TRUE(clicked);

  const IntRect bx = tree.absolute_rect(box);
  d.press(bx.x + 5, bx.y + 5);
  r = handler->hit_report();
  EXPECT_TRUE(r->hit && r->node == box);
  // A hit and a consumed event are reported separately: the box is found under the pointer but
  // does nothing with the press.
  EXPECT_FALSE(r->consumed) << "a plain box handles no press";
  d.release(bx.x + 5, bx.y + 5);
}

// The hook comes after the focused node. Enter stops at the stub and never reaches it, while F5
// passes through and key_event returns the hook's own true.
TEST(KeyHook, SeesWhatTheFocusedNodeLeavesAndCanDropFocusOrClose) {
  auto log = std::make_shared<InputLog>();
  Element root = full_column();
  root.push(input_stub(log, 0));
  HWin w(std::move(root));
  ASSERT_TRUE(w.window.focused());
  std::vector<Key> hooked;
  // The hook captures these flags by reference, so the test changes what it does without
  // installing it again.
  bool drop = false, close = false;
  w.window.set_key_hook([&](EventContext& ctx, const KeyEvent& k) {
    hooked.push_back(k.key);
    if (drop) ctx.drop_focus();
    if (close) ctx.close_window();
    return k.key == Key::Function;
  });
  EXPECT_TRUE(w.driver.key(Key::Enter)) << "the focused node handles Enter";
  EXPECT_TRUE(hooked.empty());
  KeyEvent f5;
  f5.key = Key::Function;
  f5.function = 5;
  EXPECT_TRUE(w.window.key_event(f5));
  EXPECT_EQ(hooked, (std::vector<Key>{Key::Function}));

  drop = true;
  w.driver.key(Key::Home);
  EXPECT_FALSE(w.window.focused()) << "the hook let go of the focus";
  // The drop leaves the window without focus until the next frame, which gives it back to the
  // stub.
  w.driver.frame();
  EXPECT_TRUE(w.window.focused()) << "and the initial focus runs again";

  drop = false;
  close = true;
  w.driver.key(Key::Home);
  EXPECT_TRUE(w.window.should_close());
}

TEST(InputMethod, ForwardedToTheFocusedNodeOnly) {
  auto log = std::make_shared<InputLog>();
  Element root = full_column();
  root.push(input_stub(log, 2));
  HWin w(std::move(root));
  EXPECT_FALSE(w.window.focused());
  // With nothing focused, the update reports false, the query gives no value and the text is
  // empty; none of them reaches the stub.
  EXPECT_FALSE(w.window.ime_update(1, 2, 3));
  EXPECT_FALSE(w.window.ime_query(1, 2));
  EXPECT_EQ(w.window.ime_selected_text(0, 0), "");

  // Tab moves the focus to the stub, and from here the same three calls must reach it with their
  // arguments unchanged.
  w.driver.key(Key::Tab);
  ASSERT_TRUE(w.window.focused());
  EXPECT_TRUE(w.window.ime_update(7, 8, 9));
  EXPECT_EQ(log->ime_words, (std::vector<uint64_t>{7, 8, 9}));
  EXPECT_EQ(w.window.ime_query(2, 3), 5);
  EXPECT_EQ(w.window.ime_selected_text(0, 0), "选中");
  w.driver.frame();
  EXPECT_FALSE(w.window.present_region().partial) << "an update repaints in full";
}

// The select-all arrives as an ordinary Ctrl+A key press, so it shows up in the stub's log. HWin
// has already run one frame, and the full repaint forced here gives a second chance to send it; a
// count of 1 shows it is sent just once.
TEST(Autofocus, SelectAllOnceOnTheFirstFullFrame) {
  struct Case {
    uint8_t autofocus;
    size_t ctrl_a;
  };
  for (const Case c : {Case{1, 1}, Case{0, 0}}) {
    auto log = std::make_shared<InputLog>();
    Element root = full_column();
    root.push(input_stub(log, c.autofocus));
    HWin w(std::move(root));
    w.window.invalidate_all();
    w.driver.frame();
    EXPECT_TRUE(w.window.focused());
    size_t seen = 0;
    for (const KeyEvent& k : log->keys) seen += k.key == Key::Other && k.code == 0x41 && k.ctrl && k.pressed;
    EXPECT_EQ(seen, c.ctrl_a) << "autofocus " << int(c.autofocus);
    // Comparing the total with the same number rules out other keys, such as a separate release.
    EXPECT_EQ(log->keys.size(), c.ctrl_a) << "nothing else was sent";
  }
}

// The uninstaller's status line: a frame hook changes one label's text and names its box, so
// the frame after it paints only that box.
TEST(FrameHooks, DamageRectangleGivesAPartialFrame) {
  // Frame hooks outlive a window, so any left from before are removed first. The hook below
  // captures locals by reference and must be cleared again before they go out of scope.
  clear_frame_hooks();
  auto status = Signal<std::string>::make("正在准备卸载...");
  auto a = Signal<bool>::make(false), b = Signal<bool>::make(true), c = Signal<bool>::make(false);
  Element root = testing::confirmation_page(a, b, c).root;
  root.push(Label::from_signal(status).with_width(Length::fill()).with_height(Length::Px(20)));
  HWin w(std::move(root), 480, 460);
  const NodeTree& tree = w.window.tree();
  const NodeId label = tree.node(*tree.root)->children.back();
  int step = 0;
  add_frame_hook([&](NodeTree& t, NodeId) {
    EventOutcome o;
    // At step 0 the hook changes nothing and names no rectangle, which allows ordinary frames
    // before and after the loop.
    if (step == 0) return o;
    status.set("正在删除程序文件 " + std::to_string(step));
    o.repaint_rect = t.absolute_rect(label);
    return o;
  });
  w.driver.frame();
  for (step = 1; step <= 3; ++step) {
    w.driver.frame();
    EXPECT_TRUE(w.window.present_region().partial) << "step " << step;
    const IntRect r = w.window.present_region().rect;
    const IntRect box = tree.absolute_rect(label);
    // The painted region must cover the label's whole box but may be somewhat larger; the next
    // check keeps it under 40 high for a label of 20.
    EXPECT_TRUE(r.x <= box.x && r.y <= box.y && r.x + r.w >= box.x + box.w && r.y + r.h >= box.y + box.h);
    EXPECT_LT(r.h, 40) << "only the status line";
  }
  step = 0;
  // A copy of the picture built up by the three partial frames. Step is back at 0, so the full
  // repaint shows the same text, and a stale pixel outside the damage would make the two differ.
  const auto partial = w.driver.surface.pixels();
  w.window.invalidate_all();
  w.driver.frame();
  EXPECT_TRUE(partial == w.driver.surface.pixels()) << "the partial frames built the same picture";
  clear_frame_hooks();
}

// The interval is the whole part of 1000 / hz: 60 gives 16 and 144 gives 6. It doesn't go below 4,
// so 360 gives 4 rather than 2. Rates of 0, 1 and below zero fall back to 16.
TEST(FrameInterval, FromTheRefreshRate) {
  struct Case {
    int32_t hz;
    uint32_t ms;
  };
  for (const Case c : {Case{0, 16}, Case{1, 16}, Case{60, 16}, Case{144, 6}, Case{240, 4}, Case{360, 4}, Case{-5, 16}}) {
    EXPECT_EQ(frame_interval_for_refresh(c.hz), c.ms) << c.hz;
  }
}

}  // namespace
}  // namespace tolvui
