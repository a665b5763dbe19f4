// The candidate window on small screens at high DPI, as the real text engine measures it:
// whatever the theme, the layout and where the caret is, the window stays inside the work area,
// leaves the caret uncovered, and shows every row and pager arrow it lists whole. A page that is
// too wide (or too tall) shows fewer candidates and tells the coordinator how many fit. The same
// on both builds: FreeType natively, DirectWrite under Wine, both with Noto Sans CJK SC.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/theme/theme_load.h"
#include "kavelune/ui/candidate_window.h"
#include "kavelune/ui/shipped_themes_testing.h"

namespace kavelune::ui {
namespace {

using platform::ScreenRect;

// Pages that fill a horizontal list: pinyin with its tone marks, a Wubi code's phrases with the
// codes that complete them, and a second page of long phrases.
view::CandidateView nihao_page() {
  view::CandidateView v;
  v.preedit = "nihao";
  v.preedit_caret = 5;
  v.rows = {{.text = "你好", .comment = "nǐhǎo"}, {.text = "拟好", .comment = "nǐhǎo"},
            {.text = "你号", .comment = "nǐhào"}, {.text = "泥号", .comment = "níhào"},
            {.text = "你", .comment = "nǐ"},      {.text = "尼", .comment = "ní"},
            {.text = "泥", .comment = "ní"}};
  v.page_count = 5;
  return v;
}

view::CandidateView wubi_rq_page() {
  view::CandidateView v;
  v.preedit = "rq";
  v.preedit_caret = 2;
  v.mode_label = "五";
  v.rows = {{.text = "找", .comment = "rqh"},     {.text = "找到", .comment = "rqgc"},
            {.text = "找出", .comment = "rqbm"},  {.text = "找回", .comment = "rqlk"},
            {.text = "找寻", .comment = "rqvf"},  {.text = "找不到", .comment = "rqgc"},
            {.text = "找工作", .comment = "rqaw"}};
  v.page_count = 3;
  return v;
}

view::CandidateView wq_second_page() {
  view::CandidateView v;
  v.preedit = "wq";
  v.preedit_caret = 2;
  v.rows = {{.text = "我们的", .comment = "wo men de"},     {.text = "为全国", .comment = "wei quan guo"},
            {.text = "往前走", .comment = "wang qian zou"}, {.text = "温泉", .comment = "wen quan"},
            {.text = "外企", .comment = "wai qi"},          {.text = "网球场", .comment = "wang qiu chang"},
            {.text = "完全", .comment = "wan quan"}};
  v.page = 2;
  v.page_count = 4;
  v.selected = 3;
  return v;
}

struct Area {
  const char* name;
  ScreenRect full, work;  // a 40-pixel task bar below
};

bool inside(const ScreenRect& outer, const ScreenRect& r) {
  return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

TEST(CandidateFit, StaysInTheWorkAreaOffTheCaretAndWholeAtEveryScale) {
  const testing::ShippedThemes& themes = testing::shipped_themes();
  if (themes.names.empty()) GTEST_SKIP() << "KV_TEST_DATA is not set";
  const Area areas[] = {{"1024x768", {0, 0, 1024, 768}, {0, 0, 1024, 728}},
                        {"1366x768", {0, 0, 1366, 768}, {0, 0, 1366, 728}}};
  const std::filesystem::path roots[] = {themes.root};
  int cut_pages = 0;
  // The sizes do not depend on the palette: the light one serves.
  for (const std::string& name : themes.names) {
    auto resolved = theme::load_resolved_theme(roots, name, false);
    ASSERT_TRUE(resolved) << name << ": " << resolved.error().message;
    const auto shared = std::make_shared<const theme::ResolvedTheme>(std::move(*resolved));
    for (const float dpi : {96.0f, 144.0f, 192.0f}) {
      for (const Area& area : areas) {
        for (const bool vertical : {false, true}) {
          platform::OffscreenWindowSystem ws;
          ws.set_monitors({platform::MonitorInfo{.full = area.full, .work = area.work, .dpi = dpi}});
          auto engine = draw::TextEngine::create(float(shared->font_size));
          ASSERT_TRUE(engine) << engine.error().message;
          engine->set_font_family("Noto Sans CJK SC");
          auto [tx, rx] = make_channel<view::UiEvent>();
          auto made = CandidateWindow::create(ws, std::move(*engine), tx, {});
          ASSERT_TRUE(made) << made.error().message;
          CandidateWindow& w = **made;
          w.set_theme(shared);
          w.settings().vertical = vertical;
          const int32_t caret_h = int32_t(20 * dpi / 96);
          const ScreenRect& work = area.work;
          const int32_t xs[] = {work.left + 2, (work.left + work.right) / 2, work.right - 3};
          const int32_t ys[] = {work.top + caret_h + 2, (work.top + work.bottom) / 2, work.bottom - 2};
          for (auto page : {nihao_page, wubi_rq_page, wq_second_page}) {
            for (const int32_t x : xs) {
              for (const int32_t y : ys) {
                view::CandidateView v = page();
                const size_t listed = v.rows.size();
                v.caret_x = x, v.caret_y = y, v.caret_height = caret_h;
                w.update(v);
                const std::string where = fmt::format("theme {} at {} DPI on {} {}, {} caret ({}, {})", name, int(dpi),
                                                      area.name, vertical ? "vertical" : "horizontal", v.preedit, x, y);
                const auto rect = ws.window_rect(w.window_id());
                ASSERT_TRUE(rect && ws.is_visible(w.window_id())) << where;
                const Margins& m = w.interaction().margins;
                const ScreenRect content{rect->left + m.left, rect->top + m.top, rect->right - m.right,
                                         rect->bottom - m.bottom};
                EXPECT_TRUE(inside(work, content)) << where << ": content (" << content.left << ", " << content.top
                                                   << ")-(" << content.right << ", " << content.bottom << ")";
                const bool covers =
                    content.left <= x && x < content.right && content.top < y && y - caret_h < content.bottom;
                EXPECT_FALSE(covers) << where << ": content (" << content.left << ", " << content.top << ")-("
                                     << content.right << ", " << content.bottom << ")";
                // Every row and arrow listed lies whole in the content box: nothing is clipped.
                size_t rows = 0;
                for (const HitRegion& r : w.interaction().regions) {
                  if (!view::is_pager_id(r.id)) ++rows;
                  EXPECT_LE(r.x + r.width, float(m.left + content.right - content.left) + 0.5f)
                      << where << " id " << r.id;
                  EXPECT_LE(r.y + r.height, float(m.top + content.bottom - content.top) + 0.5f)
                      << where << " id " << r.id;
                }
                EXPECT_EQ(rows, w.view().rows.size()) << where;
                std::optional<uint32_t> told;
                while (auto e = rx.try_recv()) {
                  if (auto* fits = std::get_if<view::event::CandidatePageFits>(&*e)) told = fits->rows;
                }
                if (rows < listed) {
                  ++cut_pages;
                  EXPECT_EQ(told, rows) << where << ": the coordinator is told how many fit";
                }
                w.hide();
                while (rx.try_recv()) {}
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(cut_pages, 0) << "some pages must be too wide for 1024 pixels at high DPI";
}

}  // namespace
}  // namespace kavelune::ui
