// A window driven headless: the repaint decision, partial frames against full repaints, focus,
// close order, toasts, menus, fling and links.
#include <gtest/gtest.h>

#include "kavelune/ui/draw/fake_text.h"
#include "tolvui/app/headless.h"
#include "tolvui/app/tree_update.h"
#include "tolvui/frame.h"
#include "tolvui/tolvui_testing.h"
#include "tolvui/ui/button.h"
#include "tolvui/ui/widgets.h"

namespace tolvui {
namespace {

// Each call builds a new TextSystem over the fake backend, so windows share no text state and
// measured sizes do not hang on the fonts installed.
std::unique_ptr<TextSystem> fake_text() {
  return std::make_unique<TextSystem>(kavelune::ui::draw::make_fake_text_backend());
}

// window must stay declared before driver: members are initialised in declaration order and the
// driver is built from the window. Destruction runs the other way round, so the driver goes first.
struct Win {
  explicit Win(Element root, uint32_t w = 100, uint32_t h = 100, float scale = 1)
      : window(std::move(root), {}, fake_text()), driver(window, w, h) {
    // The scale is set before the first frame. The constructor then draws that frame, so a test
    // can ask for rects or the focus order as soon as it has a Win.
    window.set_scale(scale);
    driver.frame();
  }
  // Tells about the last frame drawn, so call it after driver.frame(), not after adding damage.
  bool partial() const { return window.present_region().partial; }
  WindowState window;
  HeadlessDriver driver;
};

// One coloured node over the whole window with no widget in it, so the damage a test adds by hand
// is what decides how the next frame is painted.
Element filled_box() {
  return column().background(hex(0x336699)).with_width(Length::fill()).with_height(Length::fill());
}

TEST(RepaintDecision, AreaScaleAndOverlays) {
  struct Case {
    const char* name;
    float scale;
    IntRect damage;
    bool toast;
    bool want_partial;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"40 % dirty", 1.0f, {0, 0, 100, 40}, false, true},
           {"51 % dirty", 1.0f, {0, 0, 100, 51}, false, false},
           {"scale 1.1", 1.1f, {0, 0, 10, 10}, false, false},
           {"scale 1.25", 1.25f, {0, 0, 10, 10}, false, true},
           {"scale 1.5", 1.5f, {0, 0, 10, 10}, false, true},
           {"toast shown", 1.0f, {0, 0, 10, 10}, true, false},
       }) {
    // The surface grows with the scale, 125 pixels a side at 1.25, so the logical size stays
    // 100x100. Rounding rather than truncating keeps a product just under a whole number from
    // losing a pixel.
    const uint32_t side = uint32_t(std::lround(100 * c.scale));
    Win w(filled_box(), side, side, c.scale);
    w.driver.frame();  // the scale change forced one more full frame
    if (c.toast) w.window.show_toast({"已完成"});
    w.driver.frame();
    // The frame just before uses up earlier repaint work, so this rect is the damage being judged.
    // In the toast row it is 10x10 of 100x100, only 1 %, so a full frame there can be put down to
    // the toast.
    w.window.add_damage(c.damage);
    w.driver.frame();
    EXPECT_EQ(w.partial(), c.want_partial) << c.name;
  }
  Win quiet(filled_box());
  quiet.driver.frame();
  EXPECT_FALSE(quiet.partial()) << "no dirty region: full";
}

TEST(RepaintDecision, PartialRegionIsSnappedAndGrown) {
  Win w(filled_box());
  w.window.add_damage({5, 5, 1, 1});
  w.driver.frame();
  ASSERT_TRUE(w.partial());
  EXPECT_EQ(w.window.present_region().rect, (IntRect{0, 0, 8, 8}));
  EXPECT_EQ(inflate_damage({5, 5, 1, 1}, 100, 100), (IntRect{0, 0, 8, 8}));
  EXPECT_EQ(inflate_damage({97, 97, 10, 10}, 100, 100), (IntRect{92, 92, 8, 8}));
}

// After each scripted event the buffer a partial frame left equals a full repaint of the same
// state, pixel for pixel (fixed-metric text).
TEST(PartialFrame, EqualsFullRepaint) {
  auto a = Signal<bool>::make(false), b = Signal<bool>::make(true), c = Signal<bool>::make(false);
  // The pointer positions in the script are tied to this page at 480x440 with fixed text metrics.
  // Another size or layout moves the widgets away from them, and the steps would then exercise
  // something else.
  Win w(testing::confirmation_page(a, b, c).root, 480, 440);
  w.driver.frame();
  int partial_frames = 0;
  // Runs 12 frames of 20 ms, 240 ms in all, then keeps the pixels, forces a full repaint and
  // compares. The clock stands still between the two pictures, so a difference cannot come from an
  // animation moving on.
  const auto check = [&](const char* step) {
    for (int i = 0; i < 12; ++i) {  // through the transitions, which repaint their boxes
      w.driver.advance(20);
      w.driver.frame();
      partial_frames += w.partial();
    }
    // Taken by value: the full repaint below draws into the same surface, and a reference would
    // end up comparing the buffer with itself.
    const auto partial = w.driver.surface.pixels();
    w.window.invalidate_all();
    w.driver.frame();
    EXPECT_FALSE(w.partial());
    EXPECT_TRUE(partial == w.driver.surface.pixels()) << step;
  };
  w.driver.move(60, 300);
  check("hover a check box");
  w.driver.click(60, 300);
  check("toggle it");
  w.driver.move(400, 410);
  check("hover a button");
  w.driver.key(Key::Tab);
  check("keyboard focus");
  // The number of Tabs is tied to the page's focus order and to where focus stood before. Adding a
  // focusable widget to the page can make Space land on something else.
  w.driver.key(Key::Tab);
  w.driver.key(Key::Tab);
  w.driver.key(Key::Tab);
  w.driver.key(Key::Space);  // the first check box, from the keyboard
  check("toggle by key");
  // Without this the test would also pass if every frame were full, since a full repaint trivially
  // equals another one.
  EXPECT_GT(partial_frames, 0) << "the script should have painted partial frames";
}

// x and y share the hash 42 and differ only in the last input, 3 against 4. A comparison by hash
// alone would take changed layout inputs for unchanged ones.
TEST(Fingerprint, EqualHashesStillCompareInputs) {
  LayoutFingerprint x{42, {1, 2, 3}}, y{42, {1, 2, 4}};
  EXPECT_FALSE(x == y);
  EXPECT_TRUE(x == (LayoutFingerprint{42, {1, 2, 3}}));
}

TEST(Focus, TabOrderRingAndClicks) {
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  root.push(Button::make("一"));
  root.push(Button::make("二"));
  Win w(std::move(root), 200, 200);
  // With two buttons the expected walk is none, 0, 1, 0, and then back to 1 with shift. The ids
  // are taken once and compared throughout, so nothing in this test may rebuild the tree.
  const auto order = w.window.tree().build_focus_order(*w.window.tree().root);
  ASSERT_EQ(order.size(), 2u);
  w.driver.key(Key::Tab);
  EXPECT_EQ(w.window.focused(), order[0]);
  EXPECT_TRUE(w.window.focus_visible());
  w.driver.key(Key::Tab);
  EXPECT_EQ(w.window.focused(), order[1]);
  w.driver.key(Key::Tab);
  EXPECT_EQ(w.window.focused(), order[0]) << "wraps";
  // Stepping back from index 0 wraps to the last index, so this line checks both the shift
  // direction and the backward wrap.
  w.driver.key(Key::Tab, true);
  EXPECT_EQ(w.window.focused(), order[1]) << "shift goes back";
  w.driver.frame();
  const IntRect first = w.window.tree().absolute_rect(order[0]);
  w.driver.click(first.x + 2, first.y + 2);
  EXPECT_EQ(w.window.focused(), order[0]);
  EXPECT_FALSE(w.window.focus_visible()) << "a click focuses without the ring";
}

// Each close_request deals with one thing and returns false until nothing is left open and the
// callback agrees: the first call shuts the popover, the second the dialog, the third meets a
// refusing callback, the fourth returns true.
TEST(CloseRequest, LayersThenClosablesThenCallback) {
  auto pop_open = Signal<bool>::make(true);
  auto dialog_open = Signal<bool>::make(true);
  // The popover sits inside the modal dialog, else the dialog's modality would close it.
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  Element anchor = Button::make("菜单");
  Element pop = column().with_width(Length::Px(80)).with_height(Length::Px(40)).background(hex(0xFFFFFF));
  // The element's copy of the signal shares its state with pop_open, which is how the test can
  // later read from its own handle that the window closed the popover.
  pop.open_signal = pop_open;
  anchor.push(std::move(pop));
  root.push(DragArea::make(dialog_open, column().with_width(Length::Px(100)).with_height(Length::Px(60)).push_child(std::move(anchor))));
  Win w(std::move(root), 300, 200);
  int asked = 0;
  w.window.set_close_callback([&](EventContext& ctx) {
    ++asked;
    ctx.show_toast({"还在进行"});
    return false;
  });
  EXPECT_FALSE(w.window.close_request());
  EXPECT_FALSE(pop_open.get());
  EXPECT_TRUE(dialog_open.get()) << "the layer goes first";
  EXPECT_FALSE(w.window.close_request());
  EXPECT_FALSE(dialog_open.get());
  // The callback must not be consulted while a popover or dialog could still be closed; otherwise
  // the user would be asked about leaving when only a layer was meant to go.
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(w.window.close_request());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(w.window.toasts().toasts.size(), 1u) << "a refusing callback's toast still shows";
  w.window.set_close_callback([](EventContext&) { return true; });
  EXPECT_TRUE(w.window.close_request());
}

// The window is 200 high and the anchor 30, with a gap of 4. Below a top of 10 the layer spans
// 44..84 and fits. For 150 it would reach 224, so it goes above, at 106. A layer 190 high at
// anchor top 20 fits neither way and is set against the bottom edge, at y 10.
TEST(Layers, PlacedBelowAboveOrAtTheBottom) {
  struct Case {
    int32_t anchor_top, layer_h;
    int32_t want_y;
  };
  for (const Case& c : std::initializer_list<Case>{{10, 40, 10 + 30 + 4}, {150, 40, 150 - 40 - 4}, {20, 190, 200 - 190}}) {
    auto open = Signal<bool>::make(true);
    Element root = stack().with_width(Length::fill()).with_height(Length::fill());
    Element anchor = plain().with_width(Length::Px(50)).with_height(Length::Px(30)).with_margin({10, c.anchor_top, 0, 0});
    Element layer = plain().with_width(Length::Px(60)).with_height(Length::Px(uint32_t(c.layer_h)));
    layer.open_signal = open;
    anchor.push(std::move(layer));
    root.push(std::move(anchor));
    // This test works on a bare tree without a window. into_node moves the elements into it, and
    // update_tree must run before layers or absolute_rect are read.
    NodeTree tree;
    tree.root = std::move(root).into_node(tree);
    auto text = fake_text();
    update_tree(tree, 200, 200, *text);
    ASSERT_EQ(tree.layers.size(), 1u);
    EXPECT_EQ(tree.absolute_rect(tree.layers[0]).y, c.want_y) << c.anchor_top << " " << c.layer_h;
  }
}

// The values follow from a 140 ms fade in and a 280 ms fade out: 70/140 gives 0.5, and at 2860 the
// remaining 140 of 280 give 0.5 again. With a duration of 200, at 150 the fade in is done but only
// 50 ms remain, so the lower value, 50/280, wins.
TEST(Toasts, FadePauseAndLimit) {
  struct Case {
    uint64_t active;
    uint32_t duration;
    float want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {0, 3000, 0}, {70, 3000, 0.5f}, {1000, 3000, 1}, {2860, 3000, 0.5f}, {150, 200, 50.0f / 280}}) {
    EXPECT_NEAR(toast_fade(c.active, c.duration), c.want, 1e-4) << c.active << "/" << c.duration;
  }
  ToastList list;
  // Pushes "0" to "4", all at time 0. With "1" left at the front, "1" to "4" remain, so the limit
  // in force is four.
  for (int i = 0; i < 5; ++i) list.push({std::to_string(i)}, 0);
  ASSERT_EQ(list.toasts.size(), kMaxToasts);
  EXPECT_EQ(list.toasts.front().request.text, "1") << "the oldest went";
  // Only this toast is given a rect, so the pointer at (5, 5) pauses it alone. The pause runs from
  // 1000 to 1500, which is why 3000 ms on the clock count as 2500 active.
  list.toasts[0].rect = IntRect{0, 0, 50, 20};
  list.hover(5, 5, 1000);
  list.hover(200, 200, 1500);  // resumed after half a second
  EXPECT_EQ(list.toasts[0].active_ms(3000), 2500u);
  // At 3001 the paused toast has been active for 2501 ms and the other three for 3001, which is
  // past their lifetime.
  list.remove_expired(3001);
  EXPECT_EQ(list.toasts.size(), 1u) << "only the paused one is still alive";
}

// The damage is 4x4 of 100x100, far below the area limit, so the toast is what keeps these frames
// full.
TEST(Toasts, EveryFrameFullUntilExpiry) {
  Win w(filled_box());
  w.window.show_toast({"已复制", ToastKind::Success, 1000});
  for (int i = 0; i < 3; ++i) {
    w.window.add_damage({0, 0, 4, 4});
    w.driver.advance(100);
    w.driver.frame();
    EXPECT_FALSE(w.partial());
  }
  // 300 ms have passed in the loop, so this puts the clock at 1300, beyond the toast's 1000. The
  // next frame drops the toast, and a partial frame is expected only from the one after it.
  w.driver.advance(1000);
  w.driver.frame();
  EXPECT_TRUE(w.window.toasts().empty());
  w.window.add_damage({0, 0, 4, 4});
  w.driver.frame();
  EXPECT_TRUE(w.partial());
}

// Seven raw rows, with separators at the start, at the end and doubled in the middle. Normalised
// they are four: item 0, separator 1, disabled item 2, submenu 3. The top action adds 1 and the
// inner one 10, so the counter tells which of them ran. ran must outlive the menu.
std::vector<MenuItem> sample_menu(int* ran) {
  std::vector<MenuItem> items;
  items.push_back(MenuItem::separator_row());
  MenuItem a;
  a.label = "打开";
  a.action = [ran](EventContext&) { ++*ran; };
  items.push_back(a);
  items.push_back(MenuItem::separator_row());
  items.push_back(MenuItem::separator_row());
  MenuItem off;
  off.label = "不可用";
  off.enabled = false;
  items.push_back(off);
  MenuItem sub;
  sub.label = "更多";
  MenuItem inner;
  inner.label = "关于";
  inner.action = [ran](EventContext&) { *ran += 10; };
  sub.submenu.push_back(inner);
  items.push_back(sub);
  items.push_back(MenuItem::separator_row());
  return items;
}

TEST(Menus, NormaliseGeometryAndKeys) {
  int ran = 0;
  const auto norm = normalise_menu(sample_menu(&ran));
  ASSERT_EQ(norm.size(), 4u);
  EXPECT_FALSE(norm.front().separator);
  EXPECT_TRUE(norm[1].separator);
  EXPECT_FALSE(norm.back().separator);

  Win w(filled_box(), 400, 200);
  // Opened at x 390 in a window 400 wide and at y 150 of 200, so the menu fits neither to the
  // right nor downward and both coordinates have to be corrected.
  w.window.open_menu({std::make_shared<const std::vector<MenuItem>>(sample_menu(&ran)), 390, 150, false});
  ASSERT_TRUE(w.window.menus().open());
  // l refers into levels. Opening a submenu adds a level and may move the storage, so the checks
  // after the key presses index levels afresh.
  const MenuLevel& l = w.window.menus().levels[0];
  EXPECT_GE(l.width, 140);
  EXPECT_EQ(l.x, 400 - l.width - 10) << "flipped from the right edge";
  // Three item rows of 30, one separator of 9 and 12 in all around them make 111. The cap is three
  // quarters of the window height, 150, so the menu shows whole.
  EXPECT_EQ(l.content_height, 30 + 9 + 30 + 30 + 12);
  EXPECT_EQ(l.visible_height, std::min(l.content_height, 200 * 3 / 4));
  EXPECT_LE(l.y + l.visible_height, 200 - 10);

  w.driver.key(Key::Down);
  EXPECT_EQ(w.window.menus().levels[0].highlight, 0u);
  w.driver.key(Key::Down);
  EXPECT_EQ(w.window.menus().levels[0].highlight, 3u) << "separator and disabled item skipped";
  // Enter follows with no Down in between, so Right must open the submenu with its first item lit.
  // A result of exactly 10 shows that the inner action ran once and the top one not at all.
  w.driver.key(Key::Right);
  ASSERT_EQ(w.window.menus().levels.size(), 2u);
  w.driver.key(Key::Enter);
  EXPECT_EQ(ran, 10);
  EXPECT_FALSE(w.window.menus().open());
}

TEST(Menus, OutsidePressClosesAndIsSwallowed) {
  int clicks = 0, ran = 0;
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  root.push(Button::make("按钮").click([&](EventContext&) { ++clicks; }));
  Win w(std::move(root), 300, 300);
  w.window.open_menu({std::make_shared<const std::vector<MenuItem>>(sample_menu(&ran)), 150, 150, false});
  // The button sits at the top of the window, away from the menu at (150, 150), and the offset of
  // 3 puts the pointer inside its box.
  const IntRect b = w.window.tree().absolute_rect(w.window.tree().build_focus_order(*w.window.tree().root)[0]);
  w.driver.click(b.x + 3, b.y + 3);
  EXPECT_FALSE(w.window.menus().open());
  EXPECT_EQ(clicks, 0) << "the press that closed the menu and its release go no further";
  // The same click again, now with no menu open, proves that the position does hit the button and
  // that the first click was held back by the menu.
  w.driver.click(b.x + 3, b.y + 3);
  EXPECT_EQ(clicks, 1);
}

TEST(Fling, StopsAtTheEndAndSpringsBack) {
  auto on = Signal<bool>::make(false);
  Win w(testing::checkbox_list(40, on), 300, 200);
  NodeId list = *w.window.tree().root;
  Node* n = w.window.tree().node(list);
  // The visible height excludes the padding, and the largest scroll offset is the content height
  // less that view. Starting 100 pixels short of it makes the fling run into the end.
  const int32_t view = n->rect.h - n->padding.top - n->padding.bottom;
  const int32_t end = n->content_height - view;
  n->scroll_offset = end - 100;
  FlingState& f = w.window.fling();
  // Written straight into the window's own state, and stepped with a clock made up here, so the
  // run depends on neither touch input nor real time.
  f = FlingState{FlingState::Phase::Starting, 0, list, 3.0f};
  uint64_t now = 0;
  // One counter bounds both loops, so a fling that never reaches the end or never comes to rest
  // fails an expectation instead of hanging the test.
  int steps = 0;
  while (!f.spring_back && steps++ < 50) fling_step(f, w.window.tree(), now += 16);
  ASSERT_TRUE(f.spring_back);
  EXPECT_EQ(n->scroll_offset, end);
  // The overshoot points against the velocity and is capped at 26 pixels: a remaining velocity of
  // 1 gives -22, while 3 would give -66 and is held at -26.
  EXPECT_EQ(n->overscroll, round_i32(std::clamp(-22.0f * f.velocity, -26.0f, 26.0f)));
  while (f.phase != FlingState::Phase::Idle && steps++ < 2000) fling_step(f, w.window.tree(), now += 16);
  EXPECT_EQ(f.phase, FlingState::Phase::Idle);
  EXPECT_EQ(n->overscroll, 0);
  // The last step is taken to be at time 0, so the call at 200 sees a gap of 200 ms. It must end
  // the fling rather than jump the list by that much at once.
  f = FlingState{FlingState::Phase::Running, 0, list, 1.0f};
  EXPECT_FALSE(fling_step(f, w.window.tree(), 200)) << "a step after more than 100 ms stops";
}

// The scheme is matched without regard to case, hence the HTTP row. A drive path and ms-settings:
// have a colon too, so the presence of one is not enough to pass.
TEST(OpenUrl, OnlyWebLinks) {
  for (const auto& [url, ok] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"https://example.org/help", true}, {"HTTP://example.org", true}, {"file:///C:/Windows", false},
           {"C:\\Windows\\System32\\cmd.exe", false}, {"ms-settings:", false}, {"", false}}) {
    EXPECT_EQ(open_url_allowed(url), ok) << url;
  }
  std::vector<std::string> opened;
  // Records what gets through. Both buttons are clicked, and the list must hold only the web
  // address, which shows that the check also applies to ctx.open_url from a handler.
  set_open_url_hook([&](const std::string& u) { opened.push_back(u); });
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  root.push(Button::make("帮助").click([](EventContext& ctx) { ctx.open_url("cmd.exe /c calc"); }).with_width(Length::Px(80)));
  root.push(Button::make("网站").click([](EventContext& ctx) { ctx.open_url("https://example.org"); }).with_width(Length::Px(80)));
  Win w(std::move(root), 200, 200);
  const auto order = w.window.tree().build_focus_order(*w.window.tree().root);
  for (const NodeId id : order) {
    const IntRect r = w.window.tree().absolute_rect(id);
    w.driver.click(r.x + 3, r.y + 3);
  }
  // The hook outlives this test and holds a reference to the local opened, so it has to be taken
  // out before the function returns.
  set_open_url_hook(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org"});
}

}  // namespace
}  // namespace tolvui

namespace tolvui {
namespace {

// Gives a bare event with everything but the key and its direction at the defaults. The Alt tests
// need press and release as separate events, with something between them or nothing.
KeyEvent key_of(Key k, bool pressed = true) {
  KeyEvent e;
  e.key = k;
  e.pressed = pressed;
  return e;
}

Element with_menu_bar(int* ran) {
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  std::vector<MenuBarEntry> entries;
  for (const auto& [title, mn] : {std::pair{"文件(F)", U'F'}, std::pair{"帮助(H)", U'H'}}) {
    // The builder runs after this loop and function have ended, so it owns its title as a string
    // and copies the pointer ran instead of referring to the parameter.
    entries.push_back({title, mn, [ran, t = std::string(title)](bool) {
                         MenuItem m;
                         m.label = t + " 项";
                         m.action = [ran](EventContext&) { ++*ran; };
                         return std::vector<MenuItem>{m};
                       }});
  }
  root.push(MenuBar::make(std::move(entries)));
  root.push(Button::make("按钮"));
  return root;
}

// The press of Alt is reported as unhandled, since it may yet become a shortcut; only a release
// with no key in between turns the mode on. Enter then runs the item without a further Down
// because a menu opened by key has its first item lit.
TEST(MenuBarMode, AltAloneF10AndMnemonics) {
  int ran = 0;
  Win w(with_menu_bar(&ran), 300, 200);
  EXPECT_FALSE(w.window.key_event(key_of(Key::Alt)));
  EXPECT_TRUE(w.window.key_event(key_of(Key::Alt, false)));
  EXPECT_TRUE(w.window.menubar_mode());
  w.window.key_event(key_of(Key::Right));
  w.window.key_event(key_of(Key::Down));
  ASSERT_TRUE(w.window.menus().open());
  EXPECT_EQ(w.window.menus().levels[0].items->at(0).label, "帮助(H) 项") << "Right moved to the second entry";
  EXPECT_FALSE(w.window.menubar_mode()) << "opening a menu ends the mode";
  w.window.key_event(key_of(Key::Enter));
  EXPECT_EQ(ran, 1);

  // Alt, a letter, then the release: no mode.
  w.window.key_event(key_of(Key::Alt));
  w.driver.key(Key::Home);
  EXPECT_FALSE(w.window.key_event(key_of(Key::Alt, false)));
  EXPECT_FALSE(w.window.menubar_mode());

  KeyEvent f10 = key_of(Key::Function);
  f10.function = 10;
  EXPECT_TRUE(w.window.key_event(f10));
  EXPECT_TRUE(w.window.menubar_mode());
  w.driver.key(Key::Escape);
  EXPECT_FALSE(w.window.menubar_mode());

  // A mnemonic arrives as a character code with the alt flag set, and opens its menu directly
  // without passing through the menu bar mode.
  KeyEvent alt_f = key_of(Key::Other);
  alt_f.code = 'F';
  alt_f.alt = true;
  EXPECT_TRUE(w.window.key_event(alt_f));
  ASSERT_TRUE(w.window.menus().open());
  EXPECT_EQ(w.window.menus().levels[0].items->at(0).label, "文件(F) 项");
  EXPECT_EQ(w.window.menus().levels[0].highlight, 0u) << "opened from the keyboard: first item lit";

  Win plain_window(filled_box());
  plain_window.window.key_event(key_of(Key::Alt));
  EXPECT_FALSE(plain_window.window.key_event(key_of(Key::Alt, false))) << "no menu bar: no mode";
}

TEST(Menus, KeepOpenItemsAndKeyStrokes) {
  auto on = Signal<bool>::make(false);
  std::vector<Key> typed;
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  Element target = Button::make("目标");
  // Returning true for key events marks them as handled. The Tab, Down and Enter of this test must
  // not show up in typed, which is checked to hold Delete alone.
  target.on_event = [&](EventContext&, const Event& e) {
    if (e.kind == Event::Kind::Key) typed.push_back(e.key.key);
    return e.kind == Event::Kind::Key;
  };
  root.push(std::move(target));
  Win w(std::move(root), 300, 300);
  w.driver.key(Key::Tab);  // the owner of the menu is the focused node
  // Reads on afresh at each call, so passing it as rebuild lets the open menu show the new check
  // mark. It refers to locals declared before the window, which therefore outlive it.
  const auto build = [&] {
    MenuItem check;
    check.label = "开关";
    check.checked = on.get();
    check.keep_open = true;
    check.action = [&](EventContext&) { on.set(!on.get()); };
    MenuItem stroke;
    stroke.label = "删除";
    stroke.keep_open = true;
    stroke.key_stroke = key_of(Key::Delete);
    return std::vector<MenuItem>{check, stroke};
  };
  MenuRequest r;
  r.items = std::make_shared<const std::vector<MenuItem>>(build());
  r.x = r.y = 20;
  r.rebuild = std::make_shared<const std::function<std::vector<MenuItem>()>>(build);
  w.window.open_menu(r);
  w.driver.key(Key::Down);
  w.driver.key(Key::Enter);
  EXPECT_TRUE(on.get());
  ASSERT_TRUE(w.window.menus().open());
  EXPECT_EQ(w.window.menus().levels[0].items->at(0).checked, true) << "rebuilt with the new state";
  // Expects the highlight to have stayed on row 0 through the rebuild. Had it been reset, Down
  // would land on row 0 again and Enter would toggle the check item a second time.
  w.driver.key(Key::Down);
  w.driver.key(Key::Enter);
  EXPECT_EQ(typed, std::vector<Key>{Key::Delete}) << "a keep-open key stroke is typed into the owner";
  EXPECT_TRUE(w.window.menus().open());
}

TEST(Menus, WindowMenuFollowsTheReportedState) {
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  root.push(row().caption().with_width(Length::fill()).with_height(Length::Px(32)));
  Win w(std::move(root), 300, 300);
  w.window.set_chrome_flags({true, false, true, true, false});
  // The caption row fills the top 32 pixels, so y 10 is on it, and a press of button 1 there opens
  // the window menu.
  w.driver.press(100, 10, 1);
  ASSERT_TRUE(w.window.menus().open());
  const auto& items = *w.window.menus().levels[0].items;
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(items[0].enabled) << "还原 while maximised";
  EXPECT_FALSE(items[1].enabled) << "no minimise box";
  EXPECT_FALSE(items[2].enabled) << "already maximised";
  EXPECT_EQ(items[4].shortcut, "Alt+F4");
  w.driver.release(100, 10, 1);
  const MenuLevel& l = w.window.menus().levels[0];
  // Row 0 is hit 10 pixels below its top. The press alone picks the item, with no release sent.
  // The arguments are worked out before the press closes the menu, and l must not be used after
  // it.
  w.driver.press(l.x + 20, l.y + menu_row_top(l, 0) + 10);
  EXPECT_EQ(w.window.take_window_command(), WindowCommand::Restore);
  EXPECT_FALSE(w.window.menus().open());
}

}  // namespace
}  // namespace tolvui

namespace tolvui {
namespace {

TEST(OpenWindows, KeyedRequestsOpenOnce) {
  int built = 0;
  // The counter sits inside build rather than here, so making a request does not count; only
  // actually building the content of a window does.
  const auto request = [&](std::optional<std::string> key, std::optional<Colour> bg = std::nullopt) {
    auto r = std::make_shared<WindowRequest>();
    r->key = std::move(key);
    r->background = bg;
    r->build = [&] {
      ++built;
      return Label::from_signal(Signal<std::string>::make("新窗口"));
    };
    return r;
  };
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  root.push(Button::make("打开").click([&](EventContext& ctx) {
    ctx.open_window(request("about"));
    ctx.open_window(request("about"));
    ctx.open_window(request(std::nullopt, hex(0x112233)));
    ctx.open_window(request("settings"));
  }));
  Win w(std::move(root), 200, 200);
  const IntRect b = w.window.tree().absolute_rect(w.window.tree().build_focus_order(*w.window.tree().root)[0]);
  w.driver.click(b.x + 2, b.y + 2);
  // The predicate reports "settings" as already open elsewhere. Results come in request order: a
  // new window for "about", an activation for its repeat, a new window for the request without a
  // key, and an activation for "settings".
  const auto results = w.window.open_pending_windows([](std::string_view key) { return key == "settings"; });
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].window && !results[0].activate);
  EXPECT_EQ(results[1].activate, "about") << "the second request of a key brings the first forward";
  ASSERT_TRUE(results[2].window);
  EXPECT_FALSE(results[2].settings.options.follows_theme_background);
  EXPECT_EQ(results[2].settings.options.background, hex(0x112233));
  EXPECT_TRUE(results[0].settings.options.follows_theme_background);
  EXPECT_EQ(results[3].activate, "settings");
  EXPECT_EQ(built, 2) << "a builder runs only for a new window";
  // The first call emptied the queue, so nothing is left to look up and a null predicate will do.
  EXPECT_TRUE(w.window.open_pending_windows(nullptr).empty());
}

}  // namespace
}  // namespace tolvui

namespace tolvui {
namespace {

TEST(FrameHooks, OneOwnerAtATimeAndOutcomesApplied) {
  // The hooks are global to the process, so any left by another test are removed before the first
  // window claims them.
  clear_frame_hooks();
  auto first = std::make_unique<Win>(filled_box());  // its first frame claims the hooks
  Win second(filled_box());
  add_frame_hook([&](NodeTree&, NodeId) {
    EventOutcome o;
    o.toast = ToastRequest{"来自钩子"};
    return o;
  });
  second.driver.frame();
  // second drew a frame before this with the hook already in place and still gets no toast, so
  // ownership decides and not who draws first.
  first->driver.frame();
  EXPECT_EQ(first->window.toasts().toasts.size(), 1u);
  EXPECT_TRUE(second.window.toasts().empty()) << "a window that does not own the hooks never runs them";
  first.reset();
  second.driver.frame();
  EXPECT_EQ(second.window.toasts().toasts.size(), 1u) << "the owner's drop lets the next window run them";
  // A hook left behind would put a toast into windows of later tests, and a toast forces full
  // frames.
  clear_frame_hooks();
}

TEST(Timers, IndexBeyondTheListDoesNothing) {
  int fired = 0;
  Win w(filled_box());
  // An interval of 0 is reported as 1. The second timer has no callback but still keeps its place
  // in the list, so indices match the order given here.
  w.window.set_timers({{0, [&](EventContext&) { ++fired; }}, {250, nullptr}});
  EXPECT_EQ(w.window.timer_intervals(), (std::vector<uint32_t>{1, 250}));
  EXPECT_TRUE(w.window.timer_fired(0));
  EXPECT_FALSE(w.window.timer_fired(5));
  EXPECT_EQ(fired, 1);
}

TEST(Fling, TouchFlingBelowTheThresholdDoesNotStart) {
  auto on = Signal<bool>::make(false);
  Win w(testing::checkbox_list(40, on), 300, 200);
  // The threshold lies between 0.2 and 2.0 in size; the sign only gives the direction.
  EXPECT_FALSE(w.window.touch_fling(100, 100, 0.2f));
  EXPECT_TRUE(w.window.touch_fling(100, 100, -2.0f));
  EXPECT_TRUE(w.window.touch_down()) << "a touch stops it";
  const Node* list = w.window.tree().node(*w.window.tree().root);
  // Two moves of -0.6 add up to -1.2: the first scrolls nothing, the second one whole pixel. A
  // negative move raises the offset.
  EXPECT_FALSE(w.window.touch_pan(100, 100, -0.6f)) << "less than a pixel is carried";
  EXPECT_TRUE(w.window.touch_pan(100, 100, -0.6f));
  EXPECT_EQ(list->scroll_offset, 1);
  EXPECT_FALSE(w.window.ime_caret_rect()) << "no widget here takes text";
}

}  // namespace
}  // namespace tolvui

namespace tolvui {
namespace {

// A damaged strip wider than a pixmap may be: the partial frame cannot get its buffer, shows
// the last full frame and makes the next frame full.
TEST(PartialFrame, NoTemporaryBufferMeansAFullFrameNext) {
  Win w(filled_box(), 20000, 10);
  // 17000x4 of 20000x10 is 34 % of the area, low enough for a partial frame to be tried, so the
  // fallback comes from the width of the strip and not from the area rule.
  w.window.add_damage({0, 0, 17000, 4});
  w.driver.frame();
  EXPECT_FALSE(w.partial());
  EXPECT_TRUE(w.driver.surface.pixels() == w.window.retained_frame()->pixels);
  EXPECT_TRUE(w.window.is_animating()) << "the full frame is asked for, not left to the next event";
  EXPECT_EQ(w.window.next_frame_delay(), 0u);
  w.driver.frame();
  EXPECT_FALSE(w.partial()) << "forced full";
}

}  // namespace
}  // namespace tolvui

namespace tolvui {
namespace {

// Both handlers return false, so the press goes on from the inner node to the outer one. Each sets
// a toast, and the later one replaces the earlier instead of queueing a second.
TEST(Outcomes, OuterToastWinsAlongThePath) {
  Element outer = column().with_width(Length::fill()).with_height(Length::fill());
  outer.on_event = [](EventContext& ctx, const Event& e) {
    if (e.kind == Event::Kind::Press) ctx.show_toast({"外层"});
    return false;
  };
  Element inner = plain().with_width(Length::Px(50)).with_height(Length::Px(50));
  inner.on_event = [](EventContext& ctx, const Event& e) {
    if (e.kind == Event::Kind::Press) ctx.show_toast({"内层"});
    return false;
  };
  outer.push(std::move(inner));
  Win w(std::move(outer), 200, 200);
  w.driver.click(10, 10);
  ASSERT_EQ(w.window.toasts().toasts.size(), 1u);
  EXPECT_EQ(w.window.toasts().toasts[0].request.text, "外层");
}

TEST(Focus, ModalScopeAndInitialFocus) {
  auto dialog = Signal<bool>::make(false);
  Element root = column().with_width(Length::fill()).with_height(Length::fill());
  Element first = Button::make("一");
  first.autofocus = 1;
  root.push(Button::make("零"));
  root.push(std::move(first));
  root.push(DragArea::make(dialog, column().with_width(Length::Px(100)).push_child(Button::make("对话框按钮"))));
  Win w(std::move(root), 300, 300);
  const auto order = w.window.tree().build_focus_order(*w.window.tree().root);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(w.window.focused(), order[1]) << "the autofocus node, not the first in order";
  // Both the move into the dialog and the way back are checked only after a frame has seen the new
  // state of the signal.
  dialog.set(true);
  w.window.invalidate_all();
  w.driver.frame();
  ASSERT_TRUE(w.window.focused());
  const auto scope = w.window.tree().modal_root();
  ASSERT_TRUE(scope);
  const auto inside = w.window.tree().build_focus_order(*scope);
  ASSERT_FALSE(inside.empty());
  EXPECT_EQ(w.window.focused(), inside.front()) << "focus moves into the open modal layer";
  w.driver.key(Key::Escape);  // closes the dialog
  w.driver.frame();
  EXPECT_EQ(w.window.focused(), order[1]) << "and comes back when it closes";
}

}  // namespace
}  // namespace tolvui
