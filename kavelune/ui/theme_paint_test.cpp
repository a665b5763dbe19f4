#include "kavelune/ui/theme_paint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"

namespace kavelune::ui::draw {
namespace {

theme::Dimension dp(float v) { return {theme::DimensionKind::Dp, v}; }
theme::Dimension px(float v) { return {theme::DimensionKind::Px, v}; }
theme::Dimension pct(float v) { return {theme::DimensionKind::Percent, v}; }

TEST(ThemePaint, ResolvesShadowsByUnit) {
  const theme::Rgba black{0, 0, 0, 128};
  struct Case {
    const char* name;
    ThemeShadow in;
    std::optional<ShadowSpec> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"offset only", {dp(2), dp(2), {}, {}, {}, {}, black}, ShadowSpec{4, 4, 0, 0, 0, 0, 0x80000000}},
           {"hidden under its box", {dp(0), dp(0), dp(0), {}, {}, {}, black}, std::nullopt},
           {"spread offset cancels", {dp(1), {}, {}, {}, dp(-1), {}, black}, std::nullopt},
           {"no colour", {dp(2), dp(2), dp(3), {}, {}, {}, {}}, std::nullopt},
           {"transparent", {dp(2), dp(2), dp(3), {}, {}, {}, theme::Rgba{0, 0, 0, 0}}, std::nullopt},
           {"units", {px(3), pct(50), dp(4), px(-2), {}, {}, black}, ShadowSpec{3, 0, 8, 0, 0, 0, 0x80000000}},
           {"huge blur is bounded", {{}, {}, dp(1e30f), {}, {}, {}, black}, ShadowSpec{0, 0, theme::kMaxThemeBlurPx, 0, 0, 0, 0x80000000}},
       }) {
    EXPECT_EQ(resolve_shadow(c.in, 2), c.want) << c.name;
  }
}

TEST(ThemePaint, ResolvesResourcesAndLayers) {
  kavelune::testing::TempDir dir;
  const std::string base = path_to_utf8(dir.path());
  std::filesystem::create_directories(dir.path() / "b");
  std::ofstream(dir.path() / "b" / "bg.png") << "x";
  theme::ResolvedTheme t;
  t.theme_dirs = {base + "/a", base + "/b"};
  t.resources["logo"] = "/x/logo.png";
  EXPECT_EQ(resolve_resource(t, ""), std::nullopt);
  EXPECT_EQ(resolve_resource(t, "logo"), "/x/logo.png");
  EXPECT_EQ(resolve_resource(t, "bg.png"), path_to_utf8(path_from_utf8(base + "/b") / "bg.png"));
  EXPECT_EQ(resolve_resource(t, "missing.png"), "missing.png");
  EXPECT_EQ(resolve_resource(t, "data:image/png;base64,AAAA"), "data:image/png;base64,AAAA");

  theme::ResolvedImage keep;
  keep.ref = "logo";
  keep.anchor = "bottom right";
  keep.z = -1;
  keep.offset = {dp(-4), pct(10)};
  keep.size = {8, 0};
  keep.opacity = 0.5f;
  theme::ResolvedImage empty;
  const std::vector<ImageLayer> layers = resolve_layers({empty, keep}, t, 1.5f);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].path, "/x/logo.png");
  EXPECT_EQ(layers[0].order, -1);
  EXPECT_EQ(layers[0].offset_x, -6);
  EXPECT_EQ(layers[0].offset_percent_y, 10);
  EXPECT_EQ(layers[0].width, 12);
  EXPECT_EQ(layers[0].height, 0);
  EXPECT_EQ(layers[0].opacity, 0.5f);
}

}  // namespace
}  // namespace kavelune::ui::draw
