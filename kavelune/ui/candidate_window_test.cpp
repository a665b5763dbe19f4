/*
 * Drives the candidate window against an offscreen window system and checks the visible results:
 * window rectangles, hit regions, sent events and raw pixels. A fixture owns the monitor, the
 * event receiver and the window; a test changes the settings or theme, updates with a built view
 * and then reads the outcome back. The fake text engine makes sizes exact, so many expectations
 * are plain pixel sums. Where kept state could matter, the result is compared with that of a
 * second fixture which has shown nothing before.
 */
#include "kavelune/ui/candidate_window.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/ui/draw/fake_text.h"

namespace kavelune::ui {
namespace {

using platform::MonitorInfo;

// A horizontal or vertical page with the caret behind the six bytes of the composition. Texts
// repeat after seven rows, and only the first row has a comment. Page 1 of 3 means there is a next
// arrow but no previous one. caret_y is the caret's lower edge, with caret_height reaching upwards
// from it.
CandidateView pinyin_view(size_t rows, int32_t caret_x = 100, int32_t caret_y = 300) {
  static const char* texts[] = {"你好", "拟好", "你", "尼", "泥", "呢", "妮"};
  CandidateView v;
  v.preedit = "ni'hao";
  v.preedit_caret = 6;
  for (size_t i = 0; i < rows; ++i) v.rows.push_back({.text = texts[i % 7], .comment = i == 0 ? "nǐ hǎo" : ""});
  v.page = 1;
  v.page_count = 3;
  v.caret_x = caret_x;
  v.caret_y = caret_y;
  v.caret_height = 20;
  return v;
}

// One 1920 x 1080 monitor (work area without the bottom 40 pixels) at the given DPI, a fake
// text engine with exact metrics, and the events the window sends.
struct FixtureCandidateWindowTest {
  // Declared first and so destroyed last: the window keeps a reference to it, and its destructor
  // still calls into it.
  platform::OffscreenWindowSystem ws;
  std::optional<Receiver<view::UiEvent>> events;
  std::unique_ptr<CandidateWindow> window;

  explicit FixtureCandidateWindowTest(float dpi = 96) {
    ws.set_monitors({MonitorInfo{.full = {0, 0, 1920, 1080}, .work = {0, 0, 1920, 1040}, .dpi = dpi}});
    auto [tx, rx] = make_channel<view::UiEvent>();
    events.emplace(std::move(rx));
    auto made = CandidateWindow::create(ws, draw::TextEngine(draw::make_fake_text_backend(), 18), tx, {});
    EXPECT_TRUE(made);
    window = std::move(*made);
  }
  const platform::OffscreenWindowSystem::Window& os_window() { return *ws.window(window->window_id()); }
  // Empties the queue without waiting, so each call returns just the events sent since the call
  // before. An empty result therefore proves that the steps in between sent nothing.
  std::vector<view::UiEvent> take() {
    std::vector<view::UiEvent> out;
    while (auto e = events->try_recv()) out.push_back(std::move(*e));
    return out;
  }
  // Keeps the order in which the tree reported its regions, which lets a test check the row order
  // as well as the set.
  std::vector<int32_t> ids() {
    std::vector<int32_t> out;
    for (const auto& r : window->interaction().regions) out.push_back(r.id);
    return out;
  }
  // The pointer leads into the region list of the last frame. The next update overwrites that
  // list, so look the region up again after each one.
  const HitRegion* region(int32_t id) {
    for (const auto& r : window->interaction().regions) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
};

TEST(CandidateView, CaretAndPagesAreNormalised) {
  struct Case { std::string preedit; uint32_t caret; uint32_t want; };
  // Each Chinese character takes three bytes. Caret 9 is clamped to the end of "abc"; 4 and 5 lie
  // inside the second character and go back to 3, while 6 is the end and stays. In "a你" byte 2 is
  // the first continuation byte, so the caret lands on 1.
  for (const Case& c : {Case{"abc", 9, 3}, Case{"你好", 4, 3}, Case{"你好", 5, 3}, Case{"你好", 6, 6}, Case{"", 2, 0},
                        Case{"a你", 2, 1}}) {
    CandidateView v;
    v.preedit = c.preedit;
    v.preedit_caret = c.caret;
    v.page = 0;
    v.page_count = 0;
    const CandidateView n = normalize_view(v);
    EXPECT_EQ(n.preedit_caret, c.want) << c.preedit << " " << c.caret;
    EXPECT_EQ(n.page, 1u);
    EXPECT_EQ(n.page_count, 1u);
  }
  struct Text { std::string in, out; };
  // A carriage return followed by a line feed becomes one sign, but in the opposite order the two
  // count as separate breaks and give two.
  for (const Text& t : {Text{"a\tb\r\nc", "a\u21e5b\u21b5c"}, Text{"\n\r", "\u21b5\u21b5"}, Text{"plain", "plain"}}) {
    EXPECT_EQ(sanitize_candidate_text(t.in), t.out);
  }
}

TEST(CandidateWindow, ShowsBelowTheCaretAndScalesWithTheMonitor) {
  FixtureCandidateWindowTest at96;
  at96.window->update(pinyin_view(7));
  ASSERT_TRUE(at96.os_window().visible);
  const auto rect96 = *at96.ws.window_rect(at96.window->window_id());
  EXPECT_EQ(rect96.left, 100);
  EXPECT_EQ(rect96.top, 302) << "2 pixels below the caret; the default theme has no shadow";
  EXPECT_EQ(at96.os_window().frame_width, rect96.width());
  EXPECT_EQ(at96.os_window().pixels.size(), size_t(rect96.width()) * rect96.height() * 4);
  EXPECT_EQ(at96.ids(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, view::kPagerNextId}))
      << "rows in page order, then the next arrow only (page 1 has no previous page)";
  // The middle of the window is painted opaque (the white background).
  const auto& px = at96.os_window().pixels;
  // Takes the third pixel of the row halfway down, at four bytes a pixel; the byte at offset 3 is
  // its alpha.
  const size_t mid = (size_t(rect96.height() / 2) * rect96.width() + 2) * 4;
  EXPECT_EQ(px[mid + 3], 255);

  FixtureCandidateWindowTest at192(192);
  at192.window->update(pinyin_view(7));
  const auto rect192 = *at192.ws.window_rect(at192.window->window_id());
  // Twice the DPI means twice the scale, and the tolerance of one pixel leaves room for sizes that
  // are rounded separately at each scale.
  EXPECT_NEAR(rect192.width(), 2 * rect96.width(), 1);
  EXPECT_NEAR(rect192.height(), 2 * rect96.height(), 1);
  EXPECT_FLOAT_EQ(at192.window->scale(), 2);
}

TEST(CandidateWindow, FlipsAboveNearTheBottomAndReportsIt) {
  FixtureCandidateWindowTest f;
  f.window->settings().vertical = true;
  f.window->settings().flip_when_above = true;
  // The work area ends at 1040, so only 38 pixels remain below a window top of 1002, too few for
  // five rows of 18-pixel text. Above the caret there is plenty of room, so the page flips with
  // all its rows and no page-fit event joins the flip event.
  f.window->update(pinyin_view(5, 400, 1000));
  const auto rect = *f.ws.window_rect(f.window->window_id());
  EXPECT_EQ(rect.bottom, 1000 - 20 - 2) << "the window ends 2 pixels above the caret's top";
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateWindowFlipped{true}}));
  // The first candidate sits at the bottom, next to the caret; its hit id is still 0.
  ASSERT_TRUE(f.region(0) && f.region(4));
  EXPECT_GT(f.region(0)->y, f.region(4)->y);
  // A later update that would fit below stays above.
  f.window->update(pinyin_view(5, 400, 900));
  // From 902 down there would be 138 pixels, yet the side is kept so that the window does not jump
  // while the user types. The flip was already reported, hence no second event.
  EXPECT_EQ(f.ws.window_rect(f.window->window_id())->bottom, 900 - 20 - 2);
  EXPECT_TRUE(f.take().empty());
  // Hiding takes the report back, so a listener does not go on treating the list as reversed.
  f.window->hide();
  EXPECT_FALSE(f.os_window().visible);
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateWindowFlipped{false}}));
}

TEST(CandidateWindow, NothingToShowHidesAndAnEmptyListKeepsOneRow) {
  FixtureCandidateWindowTest f;
  f.window->update(pinyin_view(1));
  const int32_t one_row = f.ws.window_rect(f.window->window_id())->height();
  CandidateView empty;
  // This view has no rows, composition, mode label or panel, so render_frame() returns nothing and
  // present() takes the hiding path.
  f.window->update(empty);
  EXPECT_FALSE(f.os_window().visible);
  EXPECT_FALSE(f.window->shown());
  CandidateView preedit_only = pinyin_view(0);
  // With a single page there is no next arrow, whose region would otherwise show up in the empty
  // id list checked below.
  preedit_only.page_count = 1;
  f.window->update(preedit_only);
  EXPECT_TRUE(f.os_window().visible);
  EXPECT_EQ(f.ws.window_rect(f.window->window_id())->height(), one_row) << "a blank row keeps the height";
  EXPECT_TRUE(f.ids().empty());
}

TEST(CandidateWindow, PagerFollowsTheSettingAndThePage) {
  struct Case {
    const char* what;
    std::string display;
    uint32_t page, count;
    std::vector<int32_t> arrows;
  };
  for (const Case& c : {
           Case{"auto, one page: no pager", "auto", 1, 1, {}},
           Case{"always, one page: arrows without regions", "always", 1, 1, {}},
           Case{"middle page: both arrows", "auto", 2, 3, {view::kPagerPrevId, view::kPagerNextId}},
           Case{"last page: previous only", "", 3, 3, {view::kPagerPrevId}},
           Case{"hidden", "hide", 2, 3, {}},
       }) {
    for (bool vertical : {false, true}) {
      FixtureCandidateWindowTest f;
      f.window->settings().pager_bar_display = c.display;
      f.window->settings().vertical = vertical;
      CandidateView v = pinyin_view(2);
      v.page = c.page;
      v.page_count = c.count;
      f.window->update(v);
      std::vector<int32_t> arrows;
      for (int32_t id : f.ids()) {
        // Row ids are small indexes counted from 0 and the pager ids lie above them, so one
        // comparison separates the arrows from the rows.
        if (id >= view::kPagerPrevId) arrows.push_back(id);
      }
      EXPECT_EQ(arrows, c.arrows) << c.what << (vertical ? " vertical" : " horizontal");
    }
  }
}

TEST(CandidateWindow, WhereTheCompositionAndThePagerGo) {
  // Returns copies, because the fixture and its window are gone when the lambda ends.
  auto frame_with = [](auto set) {
    FixtureCandidateWindowTest f;
    set(f.window->settings());
    f.window->update(pinyin_view(3));
    return std::pair{f.window->interaction().regions, *f.ws.window_rect(f.window->window_id())};
  };
  auto find = [](const std::vector<HitRegion>& regions, int32_t id) {
    for (const auto& r : regions) {
      if (r.id == id) return r;
    }
    // A missing id yields a blank region instead of a failure, so the comparisons below rely on
    // the id being present.
    return HitRegion{};
  };
  const auto [bar, bar_rect] = frame_with([](CandidateSettings&) {});
  const auto [inline_regions, inline_rect] = frame_with([](CandidateSettings& s) { s.preedit_inline = true; });
  EXPECT_LT(inline_rect.height(), bar_rect.height()) << "no bar above the rows";
  EXPECT_GT(find(inline_regions, 0).x, find(bar, 0).x) << "the composition comes first in the row";
  EXPECT_LT(find(inline_regions, 0).y, find(bar, 0).y);
  const auto [in_bar, in_bar_rect] = frame_with([](CandidateSettings& s) { s.pager_in_preedit = true; });
  EXPECT_LT(find(in_bar, view::kPagerNextId).y, find(in_bar, 0).y) << "the arrows sit in the composition bar";
  // The pager may share the first row's line or come below it; the extra pixel turns the strict
  // comparison into one that also accepts equal heights.
  EXPECT_GT(find(bar, view::kPagerNextId).y, find(bar, 0).y - 1) << "otherwise they follow the rows";
}

TEST(CandidateWindow, ClicksOnTheFrameReachTheRows) {
  FixtureCandidateWindowTest f;
  f.window->update(pinyin_view(3));
  const HitRegion* second = f.region(1);
  ASSERT_TRUE(second);
  // Pointer positions count from the frame's top-left corner, as the regions do, so the window's
  // place on screen is not added. The middle of the region keeps clear of its edges.
  f.ws.deliver(f.window->window_id(), {.kind = platform::PointerKind::left_down,
                                       .x = int32_t(second->x + second->width / 2),
                                       .y = int32_t(second->y + second->height / 2)});
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateClick{1}}));
}

CandidateView add_word_view(std::string text, std::string code, std::string hint) {
  CandidateView v;
  // The panel's fields run title, hint, text, code, which differs from the parameter order;
  // swapping two of them would still compile, since they are strings.
  v.add_word_panel = view::AddWordPanel{"快捷加词", std::move(hint), std::move(text), std::move(code)};
  v.caret_x = 100;
  v.caret_y = 300;
  v.caret_height = 20;
  return v;
}

// The first and last pixel row and the last column where a colour is painted exactly (the
// middle of the fake text's glyphs); rows -1 when it is nowhere.
struct Ink {
  int32_t top = -1, bottom = -1, right = -1;
};
// Counts a pixel only if it is opaque and matches exactly, so blended edges of glyphs are left
// out. The bytes lie in the order B, G, R, A, hence p[2] is passed as red. The width is raised to
// at least 1 for the division, so a window without a frame gives the blank result.
Ink ink_of(const platform::OffscreenWindowSystem::Window& w, draw::Color colour) {
  Ink ink;
  const int32_t width = w.frame_width, height = int32_t(w.pixels.size() / 4 / size_t(std::max(width, 1)));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &w.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
      if (p[3] != 255 || draw::rgba(p[2], p[1], p[0]) != colour) continue;
      // Rows are scanned downwards: the first match fixes the top, and each later match moves the
      // bottom.
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

TEST(AddWordPanel, DrawsItsFourLinesInOrderInsideTheFrame) {
  const std::string full_hint = "↑↓调整长度  Enter添加  Ctrl+Enter编辑  Esc取消";
  struct Case {
    const char* what;
    CandidateView view;
  };
  for (const Case& c : {Case{"a word", add_word_view("中国", "zhong guo", full_hint)},
                        Case{"nothing committed", add_word_view("无最近输入", "请先输入文字后再使用", "Esc关闭")}}) {
    FixtureCandidateWindowTest f;
    f.window->update(c.view);
    ASSERT_TRUE(f.os_window().visible) << c.what;
    const auto rect = *f.ws.window_rect(f.window->window_id());
    EXPECT_EQ(rect.left, 100) << c.what << ": at the caret, like a page";
    EXPECT_EQ(rect.top, 302) << c.what;
    EXPECT_TRUE(f.ids().empty()) << c.what << ": nothing to pick or page";
    // Title (the composition's colour), text, code (the comment's) and hint (the hint role's),
    // top to bottom, none over another, all inside the frame and its padding.
    const Ink title = ink_of(f.os_window(), draw::rgba(100, 100, 100));
    const Ink text = ink_of(f.os_window(), draw::rgba(30, 30, 30));
    const Ink code = ink_of(f.os_window(), draw::rgba(150, 150, 150));
    const Ink hint = ink_of(f.os_window(), draw::rgba(180, 180, 185));
    // A colour that was never painted leaves -1, which would slip through the order checks below,
    // so each line must be found first.
    ASSERT_GE(title.top, 0) << c.what;
    ASSERT_GE(text.top, 0) << c.what;
    ASSERT_GE(code.top, 0) << c.what;
    ASSERT_GE(hint.top, 0) << c.what;
    EXPECT_LT(title.bottom, text.top) << c.what;
    EXPECT_LT(text.bottom, code.top) << c.what;
    EXPECT_LT(code.bottom, hint.top) << c.what;
    EXPECT_LE(hint.bottom, rect.height() - 6 - 7) << c.what << ": the window's and the rows' padding below";
    for (const Ink* line : {&title, &text, &code, &hint}) {
      EXPECT_LE(line->right, rect.width() - 8) << c.what << ": no line is clipped on the right";
    }
    // The widest line sets the width.
    const float widest = std::max({draw::fake_text_size(c.view.add_word_panel->hint, 18).width,
                                   draw::fake_text_size(c.view.add_word_panel->code, 18).width,
                                   draw::fake_text_size(c.view.add_word_panel->text, 18).width});
    // The paddings add 8 + 8 + 8 + 10 = 34 pixels to the widest line, give or take one for
    // rounding.
    EXPECT_NEAR(rect.width(), widest + 8 + 8 + 8 + 10, 1) << c.what;
  }
}

TEST(AddWordPanel, ReplacesAPageAndGivesItsPlaceBack) {
  FixtureCandidateWindowTest f;
  CandidateView page = pinyin_view(5);
  page.hover = 1;
  f.window->update(page);
  const auto page_rect = *f.ws.window_rect(f.window->window_id());

  CandidateView panel = add_word_view("中国", "zhong guo", "↑↓调整长度  Enter添加  Ctrl+Enter编辑  Esc取消");
  panel.rows = page.rows;  // a panel wins over rows that came with it
  panel.hover = 1;
  f.window->update(panel);
  const auto panel_rect = *f.ws.window_rect(f.window->window_id());
  EXPECT_TRUE(f.ids().empty());
  EXPECT_TRUE(f.window->view().rows.empty());
  EXPECT_EQ(f.window->view().hover, -1);
  // A window that never showed the page gives the reference. Equal pixels further down mean that
  // neither the old rows nor the reused pixel memory left a trace in the panel.
  FixtureCandidateWindowTest fresh;
  fresh.window->update(panel);
  EXPECT_EQ(panel_rect, *fresh.ws.window_rect(fresh.window->window_id())) << "sized as if shown first";
  EXPECT_NE(panel_rect.height(), page_rect.height());
  EXPECT_EQ(f.os_window().pixels.size(), size_t(panel_rect.width()) * panel_rect.height() * 4);
  EXPECT_EQ(f.os_window().pixels, fresh.os_window().pixels);

  // The same page again must get its old rectangle and ids back, so the panel may not leave its
  // size or its missing rows behind.
  f.window->update(page);
  EXPECT_EQ(*f.ws.window_rect(f.window->window_id()), page_rect);
  EXPECT_EQ(f.ids(), (std::vector<int32_t>{0, 1, 2, 3, 4, view::kPagerNextId}));

  // At the fixed position when the view says so.
  panel.fixed_position = true;
  panel.custom_x = 600;
  panel.custom_y = 500;
  f.window->update(panel);
  const auto fixed = *f.ws.window_rect(f.window->window_id());
  // The fixed position wins over the caret at (100, 300) and is used exactly, without the gap of 2
  // pixels kept below a caret.
  EXPECT_EQ(fixed.left, 600);
  EXPECT_EQ(fixed.top, 500);
}

// The built-in look with a blurred window shadow and the given window border.
std::shared_ptr<theme::ResolvedTheme> shadowed_theme(theme::Rgba border) {
  auto theme = std::make_shared<theme::ResolvedTheme>();
  theme->views.window_shadow_color = theme::Rgba{15, 23, 42, 41};
  theme->views.window_shadow_offset_y = theme::Dimension{theme::DimensionKind::Px, 3};
  theme->views.window_shadow_blur = theme::Dimension{theme::DimensionKind::Px, 14};
  theme->views.window.border_color = border;
  return theme;
}

TEST(CandidateWindow, FramesFromKeptBackgroundsEqualFreshlyPaintedOnes) {
  // Each call builds its own window, so its background cache starts empty and the background is
  // really painted. Dereferencing the result is fine for these views, since they have rows and
  // always produce a frame.
  auto fresh_frame = [](std::shared_ptr<const theme::ResolvedTheme> theme, const CandidateView& v) {
    FixtureCandidateWindowTest f;
    f.window->set_theme(std::move(theme));
    f.window->store(v);
    return f.window->render_frame()->pixels;
  };
  const auto grey = shadowed_theme({200, 200, 200, 200});
  const auto red = shadowed_theme({255, 0, 0, 255});
  CandidateView narrow = pinyin_view(3);
  CandidateView wide = pinyin_view(7);
  CandidateView narrow_hovered = narrow;
  narrow_hovered.hover = 1;
  narrow_hovered.selected = 2;

  FixtureCandidateWindowTest f;
  f.window->set_theme(grey);
  // The order matters: narrow and wide come back after the other size was shown, and the hovered
  // view has the narrow row count with different highlights. A background kept with row content in
  // it, or one kept for the wrong size, would differ from the fresh frame.
  for (const CandidateView* v : {&narrow, &wide, &narrow, &narrow_hovered, &wide}) {
    f.window->update(*v);
    EXPECT_EQ(f.os_window().pixels, fresh_frame(grey, *v).pixels) << v->rows.size() << " rows, hover " << v->hover;
  }
  f.window->set_theme(red);
  f.window->update(narrow);
  EXPECT_EQ(f.os_window().pixels, fresh_frame(red, narrow).pixels) << "a new theme paints a new background";
  // Shows that the border colour really reaches the pixels; without this the check above could
  // pass with a stale background.
  EXPECT_NE(f.os_window().pixels, fresh_frame(grey, narrow).pixels);
}

TEST(CandidateWindow, PagerArrowsArePicturesWhenTheThemeGivesThem) {
  kavelune::testing::TempDir dir;
  const std::string square = path_to_utf8(dir.path() / "arrow.svg");
  std::ofstream(dir.path() / "arrow.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)"
                                             R"(<rect width="8" height="8" fill="#ffffff"/></svg>)";
  auto theme = std::make_shared<theme::ResolvedTheme>();
  // Only the previous arrow needs a disabled tint, because the next one can be used on both pages
  // shown here, 1 and 2 of 3. The picture itself is white, so a tinted pixel shows the tint's own
  // colour.
  theme->views.footer_bar.prev_image =
      theme::ResolvedImage{.ref = square, .tint = theme::Rgba{0, 0, 255, 255}, .disabled_tint = theme::Rgba{0, 255, 0, 255}};
  theme->views.footer_bar.next_image = theme::ResolvedImage{.ref = square, .tint = theme::Rgba{255, 0, 0, 255}};
  auto colour_at = [](const platform::OffscreenWindowSystem::Window& w, float x, float y) {
    const uint8_t* p = &w.pixels[(size_t(y) * size_t(w.frame_width) + size_t(x)) * 4];
    return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};  // B, G, R, A
  };
  using Bgra = std::array<uint8_t, 4>;

  FixtureCandidateWindowTest f;
  f.window->set_theme(theme);
  // Without a page number the two arrow cells touch, which the position worked out for the
  // previous arrow below depends on.
  f.window->settings().page_number_display = "hide";
  f.window->update(pinyin_view(3));  // page 1 of 3
  const HitRegion* next = f.region(view::kPagerNextId);
  ASSERT_TRUE(next);
  EXPECT_FALSE(f.region(view::kPagerPrevId)) << "a picture does not make a disabled arrow clickable";
  const float cy = next->y + next->height / 2;
  // Bytes are in B, G, R, A order, so the red tint reads as 0, 0, 255, 255.
  EXPECT_EQ(colour_at(f.os_window(), next->x + next->width / 2, cy), (Bgra{0, 0, 255, 255})) << "next: its tint";
  // The previous cell sits just before the next one (no page number between) and cannot be used yet.
  EXPECT_EQ(colour_at(f.os_window(), next->x - next->width / 2, cy), (Bgra{0, 255, 0, 255})) << "disabled tint";

  CandidateView second = pinyin_view(3);
  second.page = 2;
  f.window->update(second);
  const HitRegion* prev = f.region(view::kPagerPrevId);
  ASSERT_TRUE(prev);
  // On page 2 the arrow is enabled, so the blue normal tint replaces the green one.
  EXPECT_EQ(colour_at(f.os_window(), prev->x + prev->width / 2, prev->y + prev->height / 2), (Bgra{255, 0, 0, 255}));
}

TEST(CandidateWindow, ThemeSizesAreBoundedAtThePointOfUse) {
  FixtureCandidateWindowTest f;
  auto theme = std::make_shared<theme::ResolvedTheme>();
  // Each value alone would ask for a window far beyond any screen: font size, padding, shadow
  // blur, minimum width and a first row of 5000 characters. Together they check that the limits
  // hold for the sum of content and shadow margins, not just for one input.
  theme->font_size = 100000;
  theme->views.window.padding.left = theme::Dimension{theme::DimensionKind::Px, 1e9f};
  theme->views.window_shadow_color = theme::Rgba{0, 0, 0, 80};
  theme->views.window_shadow_blur = theme::Dimension{theme::DimensionKind::Px, 1e9f};
  f.window->set_theme(theme);
  f.window->settings().vertical = true;
  f.window->settings().min_width_chars_vertical = 1000000;
  CandidateView v = pinyin_view(7);
  v.rows[0].text = std::string(5000, 'x');
  f.window->store(v);
  auto frame = f.window->render_frame();
  ASSERT_TRUE(frame);
  EXPECT_LE(frame->width, kMaxFrameSide);
  EXPECT_LE(frame->height, kMaxFrameSide);
  // The buffer must match the reported size exactly, at four bytes a pixel, or whoever shows the
  // frame would read rows at wrong offsets.
  EXPECT_EQ(frame->pixels.pixels.size(), size_t(frame->width) * frame->height * 4);
}

}  // namespace
}  // namespace kavelune::ui
