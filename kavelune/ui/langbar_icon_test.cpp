#include "kavelune/ui/langbar_icon.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kavelune/ui/draw/fake_text.h"

namespace kavelune::ui {
namespace {

float total(const CoverageMask& m) {
  float sum = 0;
  for (float v : m.values) sum += v;
  return sum;
}

IconRendererSettings badge(PunctBadge style, float scale = 1, bool colored = false) {
  return IconRendererSettings{.badge = style, .badge_scale = scale, .colored = colored};
}

TEST(LangbarShapes, CoverageIsSampledAndAccumulated) {
  CoverageMask m(4);
  fill_rect(m, 2, 2, 1, 1);
  EXPECT_EQ(m.at(1, 1), 1.0f);
  EXPECT_EQ(m.at(0, 0), 0.0f);
  fill_rect(m, 1.5f, 1.5f, 0.25f, 0.25f);
  EXPECT_EQ(m.at(1, 1), 1.0f) << "a full pixel stays full";
  CoverageMask quarter(1);
  fill_rect(quarter, 0.25f, 0.5f, 0.25f, 0.5f);
  EXPECT_EQ(quarter.at(0, 0), 0.5f) << "two of four sample columns";
  fill_rect(quarter, 0.25f, 0.5f, 0.25f, 0.5f);
  EXPECT_EQ(quarter.at(0, 0), 0.75f) << "old + k/16 x (1 - old)";
  CoverageMask empty(0);
  fill_ring(empty, 0, 0, 5, 0);
  EXPECT_TRUE(empty.values.empty());
}

TEST(LangbarShapes, CornerTrianglesFilledHollowAndMirrored) {
  CoverageMask filled(16);
  fill_corner_triangle(filled, 16, 8, false, 1, false);
  EXPECT_EQ(filled.at(15, 15), 1.0f);
  EXPECT_EQ(filled.at(8, 8), 0.0f);
  EXPECT_EQ(filled.at(15, 0), 0.0f);
  CoverageMask hollow(16);
  fill_corner_triangle(hollow, 16, 8, true, 2, false);
  EXPECT_EQ(hollow.at(15, 15), 0.0f) << "the corner is cut out";
  EXPECT_GT(hollow.at(12, 12), 0.0f) << "a band along the long side";
  CoverageMask top(16);
  fill_corner_triangle(top, 16, 8, false, 1, true);
  EXPECT_EQ(top.at(15, 0), 1.0f);
  EXPECT_EQ(top.at(15, 15), 0.0f);
}

TEST(LangbarBadges, EveryStyleInBothPunctuationStates) {
  constexpr uint32_t n = 32;
  struct Case {
    PunctBadge style;
    uint8_t state;
    float halo;
    bool inked;
    uint32_t x, y;  // a pixel that must be covered when inked
  };
  for (const Case& c : std::initializer_list<Case>{
           {PunctBadge::none, kPunctChinese, 0, false, 0, 0},
           {PunctBadge::corner_triangle, kPunctChinese, 0, true, 31, 31},
           {PunctBadge::corner_triangle, kPunctEnglish, 0, true, 28, 27},
           {PunctBadge::corner_triangle, kPunctEnglish, 2.24f, true, 31, 31},
           {PunctBadge::outer_ring, kPunctChinese, 0, true, 0, 0},
           {PunctBadge::outer_ring, kPunctEnglish, 0, true, 16, 0},
           {PunctBadge::outer_ring, kPunctChinese, 2.24f, false, 0, 0},
           {PunctBadge::circle_square, kPunctChinese, 0, true, 25, 25},
           {PunctBadge::circle_square, kPunctEnglish, 0, true, 25, 25},
           {PunctBadge::ring_dot, kPunctEnglish, 0, true, 25, 25},
           {PunctBadge::ring_dot, kPunctChinese, 2.24f, true, 25, 25},
           {PunctBadge::bottom_bar, kPunctChinese, 0, true, 16, 28},
           {PunctBadge::bottom_bar, kPunctEnglish, 0, true, 9, 28},
       }) {
    const CoverageMask m = render_punct_badge(n, c.state, c.halo, badge(c.style));
    const std::string what = std::to_string(int(c.style)) + "/" + std::to_string(c.state) + "/" + std::to_string(c.halo);
    if (!c.inked) {
      EXPECT_EQ(total(m), 0.0f) << what;
      continue;
    }
    EXPECT_GT(m.at(c.x, c.y), 0.5f) << what;
  }
  // English punctuation with the outer ring leaves the corners out; Chinese draws them.
  EXPECT_EQ(render_punct_badge(n, kPunctEnglish, 0, badge(PunctBadge::outer_ring)).at(0, 0), 0.0f);
  // The English corner triangle is hollow only without colours and without a halo.
  EXPECT_EQ(render_punct_badge(n, kPunctEnglish, 0, badge(PunctBadge::corner_triangle)).at(31, 31), 0.0f);
  EXPECT_EQ(render_punct_badge(n, kPunctEnglish, 0, badge(PunctBadge::corner_triangle, 1, true)).at(31, 31), 1.0f);
  // ring_dot for Chinese punctuation keeps its centre empty.
  const float m = 0.17f * n, o = n - 0.04f * n - m;
  const CoverageMask ring = render_punct_badge(n, kPunctChinese, 0, badge(PunctBadge::ring_dot));
  EXPECT_EQ(ring.at(uint32_t(o), uint32_t(o)), 0.0f);
  for (PunctBadge style : {PunctBadge::corner_triangle, PunctBadge::outer_ring}) {
    EXPECT_EQ(total(render_punct_badge(n, kPunctChinese, 0, badge(style, 0))), 0.0f) << "badge scale 0 draws nothing";
  }
}

TEST(LangbarLabel, CentredByItsInkWithFewRenderings) {
  draw::FakeTextCounters counters;
  draw::TextEngine engine(draw::make_fake_text_backend(&counters), 16);
  const CoverageMask empty = render_label_mask(24, engine, "", {});
  EXPECT_EQ(total(empty), 0.0f);
  EXPECT_EQ(counters.draws, 0u) << "nothing inked: no correction";

  for (uint32_t n : {16u, 20u, 24u, 28u, 32u, 40u, 48u}) {
    counters = {};
    const CoverageMask label = render_label_mask(n, engine, "A", {});
    EXPECT_LE(counters.draws, 4u) << n;
    uint32_t top = n, bottom = 0, left = n, right = 0;
    for (uint32_t y = 0; y < n; ++y) {
      for (uint32_t x = 0; x < n; ++x) {
        if (label.at(x, y) < 0.1f) continue;
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
    }
    ASSERT_LT(top, n) << n;
    EXPECT_LE(std::fabs(float(n) / 2 - float(left + right + 1) / 2), 0.5f) << n;
    EXPECT_LE(std::fabs(float(n) / 2 - float(top + bottom + 1) / 2), 0.5f) << n;
  }
}

TEST(LangbarLabel, SizeMarksCountTheIconSize) {
  draw::TextEngine engine(draw::make_fake_text_backend(), 16);
  IconRendererSettings marks;
  marks.size_marks = true;
  const CoverageMask m = render_label_mask(48, engine, "", marks);
  // Discs of radius 2.4 every 5.8 px along the top row.
  int dots = 0;
  bool in_dot = false;
  for (uint32_t x = 0; x < 48; ++x) {
    const bool covered = m.at(x, 2) > 0.5f;
    if (covered && !in_dot) ++dots;
    in_dot = covered;
  }
  EXPECT_EQ(dots, 7);
}

}  // namespace
}  // namespace kavelune::ui
