/*
 * Table-driven checks of the functions that turn raw system input and settings into toolkit
 * values: keys, clicks, characters, frame hits, intervals, window placement, renderer choice and
 * screenshot options. They run without a window or message loop, because metrics, sizes and frame
 * times are passed in as plain numbers. Functions that carry state take it from the caller, so
 * rows sharing one state object depend on their order, while other tests build a fresh state for
 * each case. The hotkey test swaps the system's register and unregister calls for lambdas that
 * record what was asked.
 */
#include "tolvui/platform/input_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "tolvui/app/window_handler.h"

namespace tolvui::platform {
namespace {

// The cast to `char` narrows a `char32_t`, so the text is only meaningful for ASCII characters
// such as the 'A', 'B' and 'T' used here.
std::string tables_test_reg_text(size_t i, const Shortcut& s) { return "reg " + std::to_string(i) + " " + char(s.character); }

TEST(KeyForVk, MapsNamedKeysFunctionKeysAndTheRest) {
  // `function` is nonzero just for Function rows and `code` just for Other rows, where it carries
  // the raw key code: 0x7B is still function key 12, while 0x7C falls through to Other with code
  // 0x7C.
  struct Case { uint32_t vk; Key key; uint8_t function; uint32_t code; };
  for (const Case& c : std::initializer_list<Case>{
           {0x09, Key::Tab, 0, 0}, {0x0D, Key::Enter, 0, 0}, {0x1B, Key::Escape, 0, 0}, {0x08, Key::Backspace, 0, 0},
           {0x2E, Key::Delete, 0, 0}, {0x21, Key::PageUp, 0, 0}, {0x22, Key::PageDown, 0, 0}, {0x2D, Key::Insert, 0, 0},
           {0x6B, Key::NumpadAdd, 0, 0}, {0x6F, Key::NumpadDivide, 0, 0}, {0x5D, Key::ContextMenu, 0, 0},
           {0x12, Key::Alt, 0, 0}, {0x70, Key::Function, 1, 0}, {0x7B, Key::Function, 12, 0},
           {0x7C, Key::Other, 0, 0x7C},  // F13
           {'A', Key::Other, 0, 'A'}, {'7', Key::Other, 0, '7'}}) {
    const KeyEvent e = key_for_vk(c.vk);
    EXPECT_EQ(e.key, c.key) << c.vk;
    EXPECT_EQ(e.function, c.function) << c.vk;
    EXPECT_EQ(e.code, c.code) << c.vk;
    EXPECT_TRUE(e.pressed);
  }
}

TEST(HotkeyVk, IsTheInverseWhereAKeyHasOne) {
  // Each call sets the field that goes with its key kind and leaves the others 0, so a result
  // can't come from a leftover value.
  const auto of = [](Key k, char32_t ch = 0, uint8_t f = 0, uint32_t code = 0) {
    Shortcut s;
    s.key = k, s.character = ch, s.function = f, s.code = code;
    return hotkey_vk(s);
  };
  // A lower-case letter has to give the upper-case key code, a digit gives its own, and a
  // character outside that set has none.
  EXPECT_EQ(of(Key::Character, 'q'), 'Q');
  EXPECT_EQ(of(Key::Character, '5'), '5');
  EXPECT_EQ(of(Key::Character, U'中'), std::nullopt);
  // Function key n sits at 0x70 + n - 1, so 12 gives 0x7B; 13 is refused although 0x7C follows
  // directly.
  EXPECT_EQ(of(Key::Function, 0, 12), 0x7Bu);
  EXPECT_EQ(of(Key::Function, 0, 13), std::nullopt);
  // Key codes fit in one byte: 0xBA passes through unchanged and 0x100 is the first value refused.
  EXPECT_EQ(of(Key::Other, 0, 0, 0xBA), 0xBAu);
  EXPECT_EQ(of(Key::Other, 0, 0, 0x100), std::nullopt);
  EXPECT_EQ(of(Key::Alt), std::nullopt);
  EXPECT_EQ(of(Key::Backspace), std::nullopt);
  // Round trip through both tables. `code` is not copied into the shortcut, so this list can only
  // hold keys that map to a named or function key, not to `Key::Other`.
  for (const uint32_t vk : {0x09u, 0x20u, 0x25u, 0x2Du, 0x6Au, 0x5Du, 0x71u}) {
    const KeyEvent e = key_for_vk(vk);
    Shortcut s;
    s.key = e.key, s.function = e.function;
    EXPECT_EQ(hotkey_vk(s), vk);
  }
}

TEST(CountPress, CountsWithinTheSystemsTimeAndRectangle) {
  // 500 ms and a 4 x 4 rectangle centred on the earlier press, so a press may lie up to 2 pixels
  // off on each axis.
  const DoubleClickMetrics m{500, 4, 4};
  struct Press { uint8_t button; int32_t time, x, y; uint8_t want; };
  // One state runs through all the rows, so each result depends on the rows before it; inserting
  // or reordering rows changes the wanted counts.
  ClickState st;
  // The count stops at 3 on the fourth press. 1901 comes 501 ms after 1400, one past the limit.
  // The press at x 13 restarts at 1 but becomes the new reference, so the next one at the same
  // place counts 2.
  for (const Press& p : std::initializer_list<Press>{
           {0, 1000, 10, 10, 1}, {0, 1100, 11, 12, 2}, {0, 1200, 10, 10, 3}, {0, 1300, 10, 10, 3},
           {1, 1350, 10, 10, 1},                        // another button restarts
           {0, 1400, 10, 10, 1}, {0, 1901, 10, 10, 1},  // too late
           {0, 2000, 13, 10, 1},                        // 3 pixels off: outside the half rectangle
           {0, 2100, 13, 10, 2}}) {
    EXPECT_EQ(count_press(st, p.button, p.time, p.x, p.y, m), p.want) << p.time;
  }
  // The two times are 21 ms apart once the 32-bit counter wraps; read as plain signed numbers they
  // would seem almost the whole range apart.
  ClickState wrap{INT32_MAX - 10, 0, 0, 1, 1};
  EXPECT_EQ(count_press(wrap, 0, INT32_MIN + 10, 0, 0, m), 2) << "message times wrap";
}

TEST(CharFromUnit, JoinsPairsAndDropsHalvesAndControls) {
  struct Case { std::vector<char16_t> units; std::u32string want; };
  // The pair 0xD83D, 0xDE00 joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. With two high
  // halves in a row the second replaces the first. The last row drops the control characters up to
  // 0x9F and keeps 0xA0, the first value past them.
  for (const Case& c : std::initializer_list<Case>{
           {{u'a', u'中'}, U"a中"},
           {{0xD83D, 0xDE00}, U"\U0001F600"},
           {{0xDE00, u'b'}, U"b"},           // a lone low surrogate
           {{0xD83D, u'c'}, U"c"},           // the high half is dropped
           {{0xD83D, 0xD83D, 0xDE00}, U"\U0001F600"},
           {{0x08, 0x0D, 0x1B, 0x7F, 0x85, 0x9F, 0xA0}, U"\u00A0"}}) {
    // Fresh for each case, so a high half left waiting at the end of one can't join the start of
    // the next.
    SurrogateState st;
    std::u32string got;
    for (const char16_t u : c.units) {
      if (auto cp = char_from_unit(st, u)) got += *cp;
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(CustomFrameHit, BordersCornersCaptionAndInteractiveElements) {
  struct Case { int32_t x, y; uint32_t dpi; bool interactive, drag; int32_t want; };
  // The window is 400 x 300. The border is 8 pixels at 96 dpi and 12 at 144, so x 7 and x 11 hit
  // while x 8 and x 12 miss; on the right it starts at 400 - 8 = 392. At 48 dpi x 4 still hits, so
  // the border does not shrink in proportion. An interactive element beats the border, and the
  // border beats the caption, as the row at y 0 shows.
  for (const Case& c : std::initializer_list<Case>{
           {3, 100, 96, false, false, kHitLeft},   {3, 100, 96, true, false, kHitClient},
           {7, 100, 96, false, false, kHitLeft},   {8, 100, 96, false, false, kHitClient},
           {11, 100, 144, false, false, kHitLeft}, {12, 100, 144, false, false, kHitClient},
           {3, 3, 96, false, false, kHitTopLeft},  {396, 3, 96, false, false, kHitTopRight},
           {200, 0, 96, false, true, kHitTop},     {200, 295, 96, false, false, kHitBottom},
           {0, 299, 96, false, false, kHitBottomLeft}, {399, 299, 144, false, false, kHitBottomRight},
           {392, 100, 96, false, false, kHitRight}, {200, 20, 96, false, true, kHitCaption},
           {200, 20, 96, false, false, kHitClient}, {4, 100, 48, false, false, kHitLeft}}) {
    EXPECT_EQ(custom_frame_hit(c.x, c.y, 400, 300, c.dpi, c.interactive, c.drag), c.want)
        << c.x << "," << c.y << " at " << c.dpi;
  }
}

// The display's interval itself is `frame_interval_for_refresh` (tolvui/paint), tested with the
// window handler.
TEST(FramePacing, TheLoopWaitsForTheDisplayAndClampsTheWish) {
  // The longer of the display's interval and the wished one wins, capped at 5000 ms: a wish of 40
  // on a 16 ms display gives 40, a wish of 0 gives 16.
  EXPECT_EQ(loop_interval_ms(16, 0), 16u);
  EXPECT_EQ(loop_interval_ms(16, 100'000), 5000u);
  EXPECT_EQ(loop_interval_ms(4, 0), 4u);
  EXPECT_EQ(loop_interval_ms(16, 40), 40u);
  // The pair is seconds and nanoseconds. Anything under a millisecond, zero included, becomes 1,
  // so the timer is not asked for an interval of 0.
  EXPECT_EQ(timer_interval_ms({0, 0}), 1u);
  EXPECT_EQ(timer_interval_ms({1, 500'000'000}), 1500u);
  EXPECT_EQ(timer_interval_ms({0, 999'999}), 1u);
}

TEST(CentredIn, TheWorkAreaWithTheCaptionKeptOnIt) {
  struct Case { ScreenRect work; int32_t w, h; ScreenPoint want; };
  // `work` holds edges, not sizes: for the left monitor x is -1920 + (1920 - 800) / 2 = -1360, and
  // below the upper taskbar y is 40 + (1040 - 600) / 2 = 260. A window larger than the area would
  // start at a negative offset, -60 for width 1400, and is held at the edge instead.
  for (const Case& c : std::initializer_list<Case>{
           {{0, 0, 1280, 760}, 720, 759, {280, 0}},        // a taskbar below: inside the work area
           {{0, 0, 1280, 760}, 480, 534, {400, 113}},
           {{0, 40, 1920, 1080}, 800, 600, {560, 260}},    // a taskbar above
           {{-1920, 0, 0, 1040}, 800, 600, {-1360, 220}},  // a monitor left of the primary one
           {{0, 0, 1280, 760}, 1400, 801, {0, 0}},         // longer than the work area: its edge
       }) {
    EXPECT_EQ(centred_in(c.work, c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

TEST(RendererPlanTable, ChoiceSwitchAndRemoteSession) {
  using P = RendererPlan;
  struct Case { Renderer r; bool d2d, remote; P want; };
  // All twelve combinations. A remote session decides first: Gpu stops and the other choices draw
  // in software, whatever `d2d` says. Locally, Auto without `d2d` is the one row that gets the
  // watched plan.
  for (const Case& c : std::initializer_list<Case>{
           {Renderer::Auto, false, false, P::TryDirect2dWatched}, {Renderer::Auto, true, false, P::TryDirect2d},
           {Renderer::Auto, false, true, P::Software},     {Renderer::Auto, true, true, P::Software},
           {Renderer::Soft, false, false, P::Software},    {Renderer::Soft, true, false, P::TryDirect2d},
           {Renderer::Soft, true, true, P::Software},      {Renderer::Soft, false, true, P::Software},
           {Renderer::Gpu, false, false, P::TryDirect2d},  {Renderer::Gpu, true, false, P::TryDirect2d},
           {Renderer::Gpu, false, true, P::StopRemote},    {Renderer::Gpu, true, true, P::StopRemote}}) {
    EXPECT_EQ(renderer_plan(c.r, c.d2d, c.remote), c.want) << int(c.r) << c.d2d << c.remote;
  }
}

TEST(WatchFrame, TwoSlowDirect2dFramesInARowGoBackToSoftwareAndFiveGoodOnesEndTheWatch) {
  struct Frame {
    bool d2d;
    double ms;
  };
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    int back_at;  // index of the frame that sends the window back, -1 for none
  };
  // In the first case frames 1 and 2 are both slow, so the switch comes at index 2 and the slow
  // frame 3 must not report again. A fast frame in between breaks the run, 120 ms is not slow
  // after a 90 ms software frame, and five fast frames end the watch before the 500 ms ones
  // arrive.
  const std::vector<Case> cases = {
      {"Wine's software GL", {{false, 7}, {true, 712}, {true, 300}, {true, 330}}, 2},
      {"no software frame before", {{true, 400}, {true, 400}}, 1},
      {"one slow frame among fast ones", {{false, 5}, {true, 300}, {true, 4}, {true, 300}, {true, 4}}, -1},
      {"as slow as software was", {{false, 90}, {true, 120}, {true, 120}, {true, 120}}, -1},
      {"fast, then slow after the watch", {{false, 5}, {true, 3}, {true, 3}, {true, 3}, {true, 3}, {true, 3},
                                           {true, 500}, {true, 500}}, -1},
  };
  for (const Case& c : cases) {
    FrameWatch watch;
    int back = -1;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      if (watch_frame(watch, c.frames[i].d2d, c.frames[i].ms)) {
        EXPECT_EQ(back, -1) << c.what << ": sent back twice";
        back = int(i);
      }
    }
    EXPECT_EQ(back, c.back_at) << c.what;
  }
}

TEST(ApplyHotkeyChanges, EnableDisableAndRebindKeepTheOldOnAFailure) {
  std::vector<std::string> calls;
  Shortcut a, b, taken;
  a.key = Key::Character, a.character = 'A';
  b.key = Key::Character, b.character = 'B';
  taken.key = Key::Character, taken.character = 'T';
  // Stands in for the system: each call is logged in order, and registering 'T' fails as if
  // another program held it.
  const HotkeyCalls sys{[&](size_t i, const Shortcut& s) {
                          calls.push_back(tables_test_reg_text(i, s));
                          return s.character != 'T';
                        },
                        [&](size_t i) { calls.push_back("unreg " + std::to_string(i)); }};
  std::vector<HotkeyEntry> entries(2);
  entries[0].shortcut = a, entries[0].registered = true;
  entries[1].shortcut = b, entries[1].registered = true;
  // Entry 0 is released and registered again. Entry 1 gives up B, fails on T and takes B back, so
  // it ends registered with its old shortcut. Index 5 is past the two entries and leaves no call.
  apply_hotkey_changes(entries, {{0, false}, {0, true}, {1, taken}, {5, true}}, sys);
  EXPECT_EQ(calls, (std::vector<std::string>{"unreg 0", "reg 0 A", "unreg 1", "reg 1 T", "reg 1 B"}));
  EXPECT_TRUE(entries[0].registered && entries[0].enabled);
  EXPECT_TRUE(entries[1].registered);
  EXPECT_EQ(entries[1].shortcut, b);
  calls.clear();
  // The rebind comes after the disable, so the new shortcut is stored without a register call,
  // even though entry 0 already holds the same one.
  apply_hotkey_changes(entries, {{1, false}, {1, a}}, sys);
  EXPECT_EQ(calls, (std::vector<std::string>{"unreg 1"})) << "a disabled entry takes the shortcut unregistered";
  EXPECT_EQ(entries[1].shortcut, a);
  EXPECT_FALSE(entries[1].registered);
}

TEST(ScreenshotNames, ChildFilesBenchCountAndHits) {
  struct Case { const char* path; const char* want; };
  // The number goes before the last extension only, and a name that merely starts with a dot
  // counts as having no extension.
  for (const Case& c : std::initializer_list<Case>{{"out/shot.png", "out/shot-1.png"},
                                                   {"out/shot", "out/shot-1.png"},
                                                   {"out/.hidden", "out/.hidden-1.png"},
                                                   {"a.b.jpg", "a.b-1.jpg"}}) {
    EXPECT_EQ(child_screenshot_path(c.path, 1), std::filesystem::path(c.want)) << c.path;
  }
  EXPECT_EQ(child_screenshot_path("out/shot.png", 2), std::filesystem::path("out/shot-2.png"));
  struct Bench { const char* v; uint32_t want; };
  // Text that is not entirely a number in `uint32_t` range falls back to 30; 4294967296 is one
  // past the largest. "0" is a valid count and does not fall back.
  for (const Bench& b : std::initializer_list<Bench>{{"", 30}, {"abc", 30}, {"+5", 5}, {"0", 0}, {"+", 30},
                                                      {"-3", 30}, {"4294967295", 4294967295u},
                                                      {"4294967296", 30}, {"12x", 30}}) {
    EXPECT_EQ(bench_frame_count(b.v), b.want) << b.v;
  }
  // Being set is enough, even to an empty text; "0" and an unset variable (null) turn it off.
  EXPECT_TRUE(hits_switch(""));
  EXPECT_TRUE(hits_switch("1"));
  EXPECT_FALSE(hits_switch("0"));
  EXPECT_FALSE(hits_switch(nullptr));
  EXPECT_EQ(screenshot_length(800, 2), 1600);
  EXPECT_EQ(screenshot_length(800, 0), 80) << "scale 0 counts as 0.1";
  // A product too large for `int32_t` is held at the maximum, since converting it directly would
  // be undefined.
  EXPECT_EQ(screenshot_length(1e12, 1), INT32_MAX);
}

}  // namespace
}  // namespace tolvui::platform
