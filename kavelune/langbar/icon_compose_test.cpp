#include "kavelune/langbar/icon_compose.h"

#include <gtest/gtest.h>

#include <array>

#include "kavelune/ui/draw/fake_text.h"

namespace kavelune::langbar {
namespace {

CoverageMask one_pixel(float v) {
  CoverageMask m(1);
  m.values[0] = v;
  return m;
}

float mask_total(const CoverageMask& m) {
  float sum = 0;
  for (float v : m.values) sum += v;
  return sum;
}

TEST(IconCompositing, OnePixelOfEveryLayer) {
  constexpr IconRgb kBadge{0x22, 0x88, 0xE0}, kWide{0xE0, 0x44, 0x7A}, kOne{0, 0, 1};
  struct Case {
    std::string_view what;
    float l, p, k, f, g, alpha;
    uint8_t glyph;
    IconRgb badge;
    std::array<uint8_t, 4> want;  // B, G, R, A
  };
  const Case cases[] = {
      {"nothing covered", 0, 0, 0, 0, 0, 1, 255, kBadge, {0, 0, 0, 0}},
      {"light label", 1, 0, 0, 0, 0, 1, 255, kBadge, {255, 255, 255, 255}},
      {"half a dark label: alpha rounds half up", 0.5f, 0, 0, 0, 0, 1, 0, kBadge, {0, 0, 0, 128}},
      {"label above 1 counts as 1", 3, 0, 0, 0, 0, 1, 255, kBadge, {255, 255, 255, 255}},
      {"knockout cuts the label", 1, 0, 1, 0, 0, 1, 255, kBadge, {0, 0, 0, 0}},
      {"half-alpha badge over a dark label", 1, 1, 0, 0, 0, 0.5f, 0, kBadge, {112, 68, 17, 255}},
      {"badge alpha above 1 is 1", 0, 1, 0, 0, 0, 2, 0, kBadge, {0xE0, 0x88, 0x22, 255}},
      {"badge alpha below 0 hides it", 0, 1, 0, 0, 0, -1, 0, kBadge, {0, 0, 0, 0}},
      {"colour rounds half away from zero", 1, 0.5f, 0, 0, 0, 1, 0, kOne, {1, 0, 0, 255}},
      {"triangle over the badge", 1, 1, 0, 1, 0, 1, 0, kBadge, {0x7A, 0x44, 0xE0, 255}},
      {"ring over everything, in the glyph's grey", 1, 1, 0, 1, 1, 1, 255, kBadge, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    const IconLayers layers{one_pixel(c.l), one_pixel(c.p), one_pixel(c.k), one_pixel(c.f), one_pixel(c.g)};
    const auto px = composite_icon(1, layers, IconInk{c.glyph, c.badge, kWide, c.alpha});
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}), c.want) << c.what;
  }
  // Layers left empty count as uncovered.
  EXPECT_EQ(composite_icon(2, IconLayers(), IconInk()), std::vector<uint8_t>(16, 0));
}

TEST(IconCompositing, DemoDashRunsAlongTheBorderOnly) {
  constexpr uint32_t n = 16;
  struct Case {
    uint32_t frame, x, y;
    float want;
  };
  for (const Case& c : {Case{0, 8, 0, 1}, Case{0, 8, 15, 0}, Case{0, 8, 8, 0}, Case{0, 1, 1, 0},
                        Case{20, 8, 15, 1}, Case{20, 8, 0, 0}, Case{10, 15, 8, 1}}) {
    EXPECT_EQ(demo_ring_mask(n, c.frame).at(c.x, c.y), c.want) << c.frame << " " << c.x << "," << c.y;
  }
  EXPECT_NEAR(mask_total(demo_ring_mask(n, 0)), mask_total(demo_ring_mask(n, 13)), 2.0f) << "the dash keeps its length";
}

IconSettings style_for_test(uint8_t badge, float alpha, bool wide_mark = false, float wide_scale = 1) {
  IconSettings s;
  s.badge_style = badge;
  s.badge_alpha = alpha;
  s.full_width_mark = wide_mark;
  s.full_width_mark_scale = wide_scale;
  return s;
}

TEST(IconLayers, BadgeKnockoutAndTriangleFollowStatusAndStyle) {
  ui::draw::TextEngine engine(ui::draw::make_fake_text_backend(), 16);
  struct Case {
    std::string_view what;
    IconKey key;
    IconSettings settings;
    bool badge, knockout, triangle;
  };
  const Case cases[] = {
      {"no punctuation kind (English, Caps Lock)", {"A", false, 0, 0}, style_for_test(1, 1), false, false, false},
      {"style none", {"中", false, 1, 0}, style_for_test(0, 1), false, false, false},
      {"opaque badge cuts the label", {"中", false, 1, 0}, style_for_test(3, 1), true, true, false},
      {"translucent badge does not", {"中", false, 2, 0}, style_for_test(3, 0.5f), true, false, false},
      {"opaque triangle cuts without a badge", {"中", true, 0, 0}, style_for_test(0, 1, true), false, true, true},
      {"triangle scale 0", {"中", true, 0, 0}, style_for_test(0, 1, true, 0), false, false, false},
      {"triangle scale below 0", {"中", true, 1, 0}, style_for_test(0, 1, true, -2), false, false, false},
      {"mark off", {"中", true, 1, 0}, style_for_test(0, 1, false), false, false, false},
      {"not full width", {"中", false, 1, 0}, style_for_test(0, 1, true), false, false, false},
  };
  for (const Case& c : cases) {
    const IconLayers layers = icon_layers(engine, 32, c.key, c.settings);
    EXPECT_GT(mask_total(layers.label), 0) << c.what;
    EXPECT_EQ(mask_total(layers.badge) > 0, c.badge) << c.what;
    EXPECT_EQ(mask_total(layers.knockout) > 0, c.knockout) << c.what;
    EXPECT_EQ(mask_total(layers.full_width) > 0, c.triangle) << c.what;
    EXPECT_EQ(layers.ring.size, 0u) << c.what;
  }
  // The knockout reaches past the triangle by its outset.
  const IconLayers wide = icon_layers(engine, 32, {"中", true, 0, 0}, style_for_test(0, 1, true));
  EXPECT_GT(mask_total(wide.knockout), mask_total(wide.full_width));
}

TEST(IconSet, FourteenImagesInTheGlyphsGreyAndTheBadgeColours) {
  ui::draw::TextEngine engine(ui::draw::make_fake_text_backend(), 16);
  IconSettings settings = style_for_test(5, 1);  // bottom bar
  const IconKey key{"中", false, 1, 0};
  // The colour of the most covered pixel of a row.
  auto colour_at = [](const std::vector<uint8_t>& img, uint32_t n, uint32_t row) {
    size_t best = size_t{row} * n * 4;
    for (uint32_t x = 0; x < n; ++x) {
      const size_t at = (size_t{row} * n + x) * 4;
      if (img[at + 3] > img[best + 3]) best = at;
    }
    return std::array<uint8_t, 4>{img[best], img[best + 1], img[best + 2], img[best + 3]};
  };
  for (bool colored : {true, false}) {
    settings.colored = colored;
    const auto images = render_icon_set(engine, key, settings);
    const auto layout = coordinator::menu::icon_variant_layout();
    ASSERT_EQ(images.size(), layout.size());
    for (size_t i = 0; i < layout.size(); ++i) {
      ASSERT_EQ(images[i].size(), layout[i].length) << i;
      const uint32_t n = layout[i].key & 0xFFFF;
      const uint8_t glyph = (layout[i].key & coordinator::menu::kIconFlaggedBit) ? 255 : 0;
      const auto middle = colour_at(images[i], n, n / 2);
      EXPECT_GT(middle[3], 128) << i;
      EXPECT_EQ(middle[0], glyph) << i;
      const size_t centre = (size_t{uint32_t(0.89f * float(n))} * n + n / 2) * 4;  // of the bar
      const std::array<uint8_t, 4> bar{images[i][centre], images[i][centre + 1], images[i][centre + 2], images[i][centre + 3]};
      ASSERT_EQ(bar[3], 255) << i;
      const std::array<uint8_t, 4> want =
          colored ? std::array<uint8_t, 4>{0xE0, 0x88, 0x22, 255} : std::array<uint8_t, 4>{glyph, glyph, glyph, 255};
      EXPECT_EQ(bar, want) << i << (colored ? " colored" : " plain");
    }
  }
}

}  // namespace
}  // namespace kavelune::langbar
