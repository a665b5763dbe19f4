/*
 * Checks that themes and palettes resolve to the expected view records: which colour wins, when a
 * state or an optional part exists, and how broken numbers are bounded. Most cases write a short
 * theme text, which views_of normalises and reads into typed views, and pass the result to
 * resolve_views with a hand-made palette. The role palette gives each role a different colour, so
 * a role wired to the wrong view shows up as a mismatch. Log captures check which inputs warn and
 * which pass in silence.
 */
#include "kavelune/theme/resolve_views.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/toml.h"
#include "kavelune/theme/palette.h"
#include "kavelune/theme/theme_normalize.h"
#include "kavelune/theme/theme_read.h"
#include "kavelune/theme/theme_testing.h"

namespace kavelune::theme {
namespace {

using testing::parse;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Every role with a colour of its own: role i gets red channel i + 1.
const char* const kRoles[] = {
    "bg", "border", "surface", "text_dim", "accent", "on_accent", "text", "text_hint", "shadow",
    "selection", "selection_text", "hover", "status_bg", "status_text", "tooltip_bg", "tooltip_text",
    "toast_bg", "toast_text", "menu_bg", "menu_border", "menu_text", "menu_hover_bg", "menu_hover_text",
    "menu_disabled", "menu_separator", "toolbar_background", "toolbar_border"};

Palette role_palette() {
  Palette palette;
  uint8_t i = 1;
  for (const char* role : kRoles) palette[role] = Rgba{i++, 0, 0, 255};
  return palette;
}
// at() throws for a name missing from kRoles, so a misspelt role fails the test at once.
Rgba role(const char* name) { return role_palette().at(name); }

// Normalises the table in place before reading it, so cases may write views such as [window] at
// the top level. A read error is reported with EXPECT, because ASSERT cannot be used in a function
// that returns a value; the caller then goes on with empty views.
Views views_of(std::string_view flat) {
  toml::table doc = parse(flat);
  toml::node& node = doc;
  normalize_theme_table(node);
  auto theme = read_theme(node);
  EXPECT_TRUE(theme) << theme.error().message;
  return theme && theme->views ? *theme->views : Views{};
}

TEST(ResolveColorValue, KeywordReferencesLiteralsAndTheirWarnings) {
  // Both "bg" and " bg " are names here, to show that the text around a reference is trimmed but
  // the name inside the braces is not: "${ bg }" finds red, not blue.
  const Palette palette{{"bg", kBlue}, {" bg ", kRed}};
  struct Case {
    std::optional<ThemeColor> color;
    std::optional<Rgba> want;
    std::string_view warning;  // empty: nothing logged
  };
  for (const Case& c : std::initializer_list<Case>{
           {std::nullopt, std::nullopt, ""},
           {std::string("transparent"), Rgba{0, 0, 0, 0}, ""},
           {std::string(" transparent\t"), Rgba{0, 0, 0, 0}, ""},
           {std::string("Transparent"), std::nullopt, "主题颜色字面值非法: Transparent"},
           {std::string("  ${bg}  "), kBlue, ""},
           {std::string("${ bg }"), kRed, ""},
           {std::string("${missing}"), std::nullopt, "主题颜色引用未解析: ${missing}（token 不在 colors 表）"},
           {std::string("#12345"), std::nullopt, "主题颜色字面值非法: #12345"},
           {std::string("#ff0000"), kRed, ""},
           {std::string(""), std::nullopt, ""},
           {std::string(" \u3000 "), std::nullopt, ""},
           {LightDark{std::nullopt, "#ff0000"}, kRed, ""},
           {LightDark{}, std::nullopt, ""},
       }) {
    kavelune::testing::LogCapture log;
    EXPECT_EQ(resolve_color_value(c.color, palette, false), c.want);
    const auto lines = log.lines();
    if (c.warning.empty()) {
      // The message operand runs only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.warning;
      EXPECT_NE(lines[0].find(std::string("WARN")), std::string::npos);
      EXPECT_NE(lines[0].find("kavelune_theme::resolve: " + std::string(c.warning)), std::string::npos) << lines[0];
    }
  }
}

TEST(ResolveViews, RolesFillWhatTheThemeLeavesOut) {
  // Nothing is written and all roles are present, so each colour seen below can only come from a
  // role.
  const ResolvedViews v = resolve_views(Views{}, role_palette(), false);
  EXPECT_EQ(v.window.background_color, role("bg"));
  EXPECT_EQ(v.window.border_color, role("border"));
  EXPECT_EQ(v.window.text_color, std::nullopt);
  EXPECT_EQ(v.preedit_bar.background_color, role("surface"));
  EXPECT_EQ(v.preedit_bar.text_color, role("text_dim"));
  // The candidate list takes no roles, so it comes out equal to a default node.
  EXPECT_EQ(v.candidate_list, ResolvedNode{});
  EXPECT_EQ(v.index.background_color, role("accent"));
  EXPECT_EQ(v.index.text_color, role("on_accent"));
  EXPECT_EQ(v.text.text_color, role("text"));
  EXPECT_EQ(v.comment.text_color, role("text_hint"));
  EXPECT_EQ(v.accent_bar.background_color, role("accent"));
  EXPECT_EQ(v.mode_label.text_color, role("text_hint"));
  EXPECT_EQ(v.window_shadow_color, std::nullopt);  // no window shadow written
  // The theme writes no states; the selection roles alone create this one.
  ASSERT_TRUE(v.item.selected);
  EXPECT_EQ(v.item.selected->background_color, role("selection"));
  EXPECT_EQ(v.item.selected->text_color, role("selection_text"));
  EXPECT_EQ(v.item.hover->background_color, role("hover"));
  EXPECT_FALSE(v.item.disabled);
  EXPECT_EQ(v.text.selected->text_color, role("selection_text"));
  EXPECT_FALSE(v.text.hover || v.text.disabled || v.index.selected || v.comment.hover);
  EXPECT_FALSE(v.status || v.tooltip || v.toast || v.menu);
  EXPECT_FALSE(v.toolbar_background_color || v.toolbar_border_color);
  EXPECT_EQ(v.accent_bar_height_ratio, 0.6f);
  EXPECT_FALSE(v.accent_bar_enabled);

  // With neither roles nor written views, even the states that roles create are gone.
  const ResolvedViews bare = resolve_views(Views{}, Palette{}, false);
  EXPECT_FALSE(bare.item.selected || bare.item.hover || bare.window.background_color);
}

TEST(ResolveViews, OptionalSlotsMenuAndToolbarTakeTheirRoles) {
  kavelune::testing::LogCapture log;
  // The empty tables are enough to make the four optional parts exist, and their colours are then
  // all roles. Bare numbers are read as Dp, '1px' as Px.
  const ResolvedViews v = resolve_views(
      views_of("status = {}\ntooltip = {}\ntoast = {}\nmenu = {}\n"
               "[toolbar]\nheight = 30\nborder = { width = '1px', radius = 4, color = '#12' }\n"
               "[window]\nshadow = { blur = 8, offset = [0, 2] }\nposition_offset = [3, '-2px']\n"),
      role_palette(), false);
  EXPECT_EQ(v.status->background_color, role("status_bg"));
  EXPECT_EQ(v.status->text_color, role("status_text"));
  EXPECT_EQ(v.tooltip->background_color, role("tooltip_bg"));
  EXPECT_EQ(v.toast->text_color, role("toast_text"));
  EXPECT_EQ(v.menu->root.background_color, role("menu_bg"));
  EXPECT_EQ(v.menu->root.border_color, role("menu_border"));
  EXPECT_EQ(v.menu->root.text_color, role("menu_text"));
  EXPECT_EQ(v.menu->item.text_color, role("menu_text"));
  EXPECT_EQ(v.menu->item.hover->background_color, role("menu_hover_bg"));
  EXPECT_EQ(v.menu->item.hover->text_color, role("menu_hover_text"));
  EXPECT_EQ(v.menu->item.disabled->text_color, role("menu_disabled"));
  EXPECT_FALSE(v.menu->item.selected);
  EXPECT_EQ(v.menu->separator.background_color, role("menu_separator"));
  EXPECT_EQ(v.toolbar_height, (Dimension{DimensionKind::Dp, 30}));
  EXPECT_EQ(v.toolbar_background_color, role("toolbar_background"));
  EXPECT_EQ(v.toolbar_border_color, role("toolbar_border"));  // "#12" is malformed
  EXPECT_EQ(v.toolbar_border_width, (Dimension{DimensionKind::Px, 1}));
  EXPECT_TRUE(log.has("主题颜色字面值非法: #12"));
  EXPECT_EQ(v.window_shadow_blur, (Dimension{DimensionKind::Dp, 8}));
  EXPECT_EQ(v.window_shadow_offset_y, (Dimension{DimensionKind::Dp, 2}));
  EXPECT_EQ(v.window_shadow_color, role("shadow"));
  EXPECT_EQ(v.window_position_offset_y, (Dimension{DimensionKind::Px, -2}));
}

TEST(ResolveViews, OwnColoursWinTransparentIsAColourAndBadOnesFallBack) {
  kavelune::testing::LogCapture log;
  const ResolvedViews v = resolve_views(
      views_of("window = { background = 'transparent', border = { color = '#0000ff' } }\n"
               "text = { color = '${missing}' }\n"
               "comment = { color = '   ' }\n"),
      role_palette(), false);
  EXPECT_EQ(v.window.background_color, (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(v.window.border_color, kBlue);
  EXPECT_EQ(v.text.text_color, role("text"));
  EXPECT_EQ(v.comment.text_color, role("text_hint"));
  // Only ${missing} warns: the blank comment colour counts as not written and takes its role
  // silently.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(ResolveViews, StatesExistOnlyWhenTheyShowSomething) {
  Palette palette;  // no roles
  struct Case {
    std::string_view hover;
    bool exists;
  };
  // Padding and font size alone do not make a state visible. 'nope' does not resolve and does not
  // count, whereas '#fff' is no valid colour either but its stop counts, since only the presence
  // of stops is looked at. The empty table in layers counts the same way.
  for (const Case& c : std::initializer_list<Case>{
           {"{ padding = 4, font_size = 20 }", false},
           {"{ font_weight = 700 }", true},
           {"{ border = { width = 1 } }", true},
           {"{ background = '#ff0000' }", true},
           {"{ background = 'nope' }", false},
           {"{ background.gradient = {} }", false},
           {"{ background.gradient.stops = [['#fff']] }", true},
           {"{ layers = [{}] }", true},
           {"{ color = '#ff0000' }", true},
       }) {
    const ResolvedViews v = resolve_views(views_of("item.hover = " + std::string(c.hover)), palette, false);
    EXPECT_EQ(v.item.hover.has_value(), c.exists) << c.hover;
  }
  // A padding-only state exists once the palette has a hover role, and takes its colour.
  const ResolvedViews with_role = resolve_views(views_of("item.hover.padding = 4"), Palette{{"hover", kRed}}, false);
  EXPECT_EQ(with_role.item.hover->background_color, kRed);
  // resolve_views does not resolve a disabled state for the text node, so even a valid colour
  // leaves it empty.
  const ResolvedViews disabled_text =
      resolve_views(views_of("text.disabled.color = '#ff0000'"), palette, false);
  EXPECT_FALSE(disabled_text.text.disabled);
}

TEST(ResolveViews, GradientsImagesAndSizes) {
  kavelune::testing::LogCapture log;
  // Of the five item stops 'x' is dropped. The rest are clamped, -0.2 to 0 and both 1.7 and 1.2 to
  // 1, then sorted to blue, red, green, white.
  const ResolvedViews v = resolve_views(views_of(R"(
    [item.background.gradient]
    angle = 90
    stops = [{ color = '#ff0000', pos = 0.8 }, { color = '#0000ff', pos = -0.2 }, { color = 'x', pos = 0.5 },
             { color = '#00ff00', pos = 1.7 }, { color = '#ffffff', pos = 1.2 }]
    [comment.background.gradient]
    stops = [{ color = '', pos = 0 }, { color = 'bad', pos = 1 }]
    [index]
    font_size = 14
    layers = [{ ref = 'a.png', slice = ['25%', '12px', 12, 'inf%'], size = [16, 8] }]
  )"), Palette{}, false);
  const auto& g = v.item.background_gradient;
  ASSERT_TRUE(g);
  EXPECT_EQ(g->type, "linear");
  EXPECT_EQ(g->angle, 90.0f);
  ASSERT_EQ(g->stops.size(), 4u);
  EXPECT_EQ(g->stops[0], (ResolvedStop{kBlue, 0.0f}));
  EXPECT_EQ(g->stops[1], (ResolvedStop{kRed, 0.8f}));
  EXPECT_EQ(g->stops[2], (ResolvedStop{Rgba{0, 255, 0, 255}, 1.0f}));
  EXPECT_EQ(g->stops[3], (ResolvedStop{Rgba{255, 255, 255, 255}, 1.0f}));  // equal positions keep their order
  // Neither stop has a usable colour, so the whole gradient is left out; the empty text adds no
  // warning to that of 'bad'.
  EXPECT_FALSE(v.comment.background_gradient);
  EXPECT_TRUE(log.has("主题颜色字面值非法: x"));
  EXPECT_TRUE(log.has("主题颜色字面值非法: bad"));
  EXPECT_EQ(v.index.font_size, 14.0f);
  EXPECT_EQ(v.item.font_size, 0.0f);
  ASSERT_EQ(v.index.layers.size(), 1u);
  const ResolvedImage& image = v.index.layers[0];
  // 25% has no base to apply to and gives 0; '12px' and a bare 12 both give 12.
  EXPECT_EQ(image.slice[0], 0.0f);
  EXPECT_EQ(image.slice[1], 12.0f);
  EXPECT_EQ(image.slice[2], 12.0f);
  EXPECT_EQ(image.slice[3], 0.0f);  // infinity per cent of nothing: bounded to 0, not NaN
  EXPECT_EQ(image.opacity, 1.0f);
  EXPECT_EQ(image.size, (ViewSize{16, 8}));
}

TEST(ResolveViews, AccentBarHeightRatioAndEnabled) {
  struct Case {
    std::string_view accent_bar;
    float want;
    bool warns;
  };
  // The range is open at 0 and closed at 1. A missing ratio gives the same 0.6 as a refused one,
  // but only the refused one warns; nan is refused because it fails both comparisons.
  for (const Case& c : std::initializer_list<Case>{
           {"{}", 0.6f, false},
           {"{ height_ratio = 1.0 }", 1.0f, false},
           {"{ height_ratio = 0.25 }", 0.25f, false},
           {"{ height_ratio = 0 }", 0.6f, true},
           {"{ height_ratio = -1 }", 0.6f, true},
           {"{ height_ratio = 1.5 }", 0.6f, true},
           {"{ height_ratio = nan }", 0.6f, true},
       }) {
    kavelune::testing::LogCapture log;
    const ResolvedViews v = resolve_views(views_of("accent_bar = " + std::string(c.accent_bar)), Palette{}, false);
    EXPECT_EQ(v.accent_bar_height_ratio, c.want) << c.accent_bar;
    // Compares presence with the expectation, so an unwanted warning fails as well as a missing
    // one.
    EXPECT_EQ(log.has("accent_bar.height_ratio 超出值域 (0,1]，回退默认 0.6"), c.warns) << c.accent_bar;
  }
  for (const auto& [text, want] : {std::pair{"{}", false}, {"{ enabled = false }", false}, {"{ enabled = true }", true}}) {
    EXPECT_EQ(resolve_views(views_of(std::string("accent_bar = ") + text), Palette{}, false).accent_bar_enabled, want);
  }
}

TEST(BoundedLengths, HugeAndBrokenNumbersStayWithinBounds) {
  using D = std::optional<Dimension>;
  EXPECT_EQ(theme_length_px(D{{DimensionKind::Dp, 10}}, 1.5f, 0), 15.0f);
  EXPECT_EQ(theme_length_px(D{{DimensionKind::Px, 10}}, 1.5f, 0), 10.0f);
  EXPECT_EQ(theme_length_px(D{{DimensionKind::Percent, 50}}, 1.5f, 300), 150.0f);
  // The fallback counts as pixels: 7 stays 7 at scale 2.
  EXPECT_EQ(theme_length_px(std::nullopt, 2, 0, 7), 7.0f);
  EXPECT_EQ(theme_length_px(D{{DimensionKind::Dp, 1e30f}}, 1, 0), kMaxThemeLengthPx);
  // Infinity is cut to the bound on its own side, while NaN belongs to neither side and becomes 0.
  EXPECT_EQ(theme_length_px(D{{DimensionKind::Dp, -INFINITY}}, 1, 0), -kMaxThemeLengthPx);
  EXPECT_EQ(theme_length_px(D{{DimensionKind::Dp, NAN}}, 1, 0), 0.0f);
  EXPECT_EQ(theme_blur_px(D{{DimensionKind::Dp, 1e9f}}, 2), kMaxThemeBlurPx);
  EXPECT_EQ(theme_blur_px(D{{DimensionKind::Dp, -5}}, 2), 0.0f);
  EXPECT_EQ(clamp_theme_size({2147483647, -3}), (ViewSize{4096, 0}));
  EXPECT_EQ(clamp_theme_font_size(1e9f), kMaxThemeFontSize);
  EXPECT_EQ(clamp_theme_font_size(NAN), 0.0f);
}

}  // namespace
}  // namespace kavelune::theme
