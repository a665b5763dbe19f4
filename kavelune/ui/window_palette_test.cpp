#include "kavelune/ui/window_palette.h"

#include <gtest/gtest.h>

namespace kavelune::ui {
namespace {

theme::Rgba rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return {r, g, b, a}; }

std::shared_ptr<const theme::ResolvedTheme> with_roles(std::initializer_list<std::pair<const std::string, theme::Rgba>> roles) {
  auto t = std::make_shared<theme::ResolvedTheme>();
  t->palette = roles;
  return t;
}

TEST(MenuPalette, RolesDefaultsAndTheHoverTextFallback) {
  MenuLook look = initial_menu_look(1);
  apply_menu_palette(look, with_roles({{"menu_text", rgb(10, 20, 30)}, {"menu_bg", rgb(1, 2, 3)}}), 1);
  EXPECT_EQ(color_text(look.text), "#0A141E");
  EXPECT_EQ(color_text(look.hover_text), "#0A141E") << "hover text follows menu_text when the theme has none";
  EXPECT_EQ(color_text(look.background), "#010203");

  // An empty role map resets every colour to the defaults, not to the previous theme's.
  apply_menu_palette(look, with_roles({}), 1);
  EXPECT_EQ(color_text(look.background), "#FAFAFAFC");
  EXPECT_EQ(color_text(look.text), "#282828");
  EXPECT_EQ(color_text(look.hover_text), "#282828");
  EXPECT_EQ(color_text(look.border), "#CDCDD0E6");
}

TEST(MenuPalette, NodesSetFontBorderRadiusAndStates) {
  auto t = std::make_shared<theme::ResolvedTheme>();
  theme::ResolvedMenu menu;
  menu.item.font_size = -20;
  menu.item.text_color = rgb(200, 0, 0);
  menu.item.hover = theme::Boxed<theme::ResolvedNode>(theme::ResolvedNode{});
  menu.item.hover->background_color = rgb(0, 0, 200);
  menu.root.border_width = theme::Dimension{theme::DimensionKind::Percent, 50};
  menu.root.border_radius = theme::Dimension{theme::DimensionKind::Px, 3};
  menu.separator.background_color = rgb(9, 9, 9);
  t->views.menu = menu;
  MenuLook look = initial_menu_look(2);
  apply_menu_palette(look, t, 2);
  EXPECT_EQ(look.font_size, 6) << "a font below the floor";
  EXPECT_EQ(color_text(look.text), "#C80000");
  EXPECT_EQ(color_text(look.hover_text), "#C80000");
  EXPECT_EQ(color_text(look.hover_background), "#0000C8");
  EXPECT_EQ(color_text(look.separator), "#090909");
  EXPECT_EQ(look.border_width, 1) << "a percent width gives 0, raised to the minimum";
  EXPECT_EQ(look.radius, 3) << "px as written, not scaled";
}

TEST(TipPalette, MissingRolesKeepOrDefaultByWindow) {
  auto themed = with_roles({{"status_bg", rgb(1, 1, 1)}, {"toast_bg", rgb(2, 2, 2)}, {"tooltip_bg", rgb(3, 3, 3)}});
  TipLook status = initial_tip_look(TipKind::status, 1), toast = initial_tip_look(TipKind::toast, 1),
          tooltip = initial_tip_look(TipKind::tooltip, 1);
  apply_tip_palette(TipKind::status, status, themed, 1);
  apply_tip_palette(TipKind::toast, toast, themed, 1);
  apply_tip_palette(TipKind::tooltip, tooltip, themed, 1);
  auto empty = with_roles({});
  apply_tip_palette(TipKind::status, status, empty, 1);
  apply_tip_palette(TipKind::toast, toast, empty, 1);
  apply_tip_palette(TipKind::tooltip, tooltip, empty, 1);
  EXPECT_EQ(color_text(status.background), "#010101") << "the status tip keeps its colour";
  EXPECT_EQ(color_text(toast.background), "#020202") << "the toast keeps its colour";
  EXPECT_EQ(color_text(tooltip.background), "#3C3C40F0") << "the tooltip goes back to its default";
}

TEST(TipPalette, NodeBordersRadiiAndFontSizes) {
  auto t = std::make_shared<theme::ResolvedTheme>();
  t->font_size = 20;
  theme::ResolvedNode toast;
  toast.border_color = rgb(0, 255, 0);
  t->views.toast = toast;
  theme::ResolvedNode tooltip;
  tooltip.border_radius = theme::Dimension{theme::DimensionKind::Percent, 40};
  tooltip.font_size = 30;
  t->views.tooltip = tooltip;
  theme::ResolvedNode status;
  status.font_size = 5;
  t->views.status = status;

  TipLook look = initial_tip_look(TipKind::toast, 1.5f);
  apply_tip_palette(TipKind::toast, look, t, 1.5f);
  EXPECT_EQ(color_text(*look.border_color), "#00FF00");
  EXPECT_EQ(look.border_width, 3) << "2 x scale when the node sets a colour but no width";
  EXPECT_EQ(look.font_size, 20) << "no node size: the theme's base size";

  look = initial_tip_look(TipKind::tooltip, 1);
  apply_tip_palette(TipKind::tooltip, look, t, 1);
  ASSERT_TRUE(look.radius);
  EXPECT_EQ(*look.radius, 0) << "a percent radius gives square corners";
  EXPECT_EQ(look.font_size, 13) << "the tooltip's size is fixed";

  look = initial_tip_look(TipKind::status, 1);
  apply_tip_palette(TipKind::status, look, t, 1);
  EXPECT_EQ(look.font_size, 8) << "at least 8";
  EXPECT_FALSE(look.border_color);
}

TEST(ToolbarPalette, RolesThenViewColoursAndDimensions) {
  ToolbarLook look;
  theme::ResolvedTheme t;
  t.palette = {{"toolbar_grip", rgb(1, 2, 3)}, {"toolbar_background", rgb(4, 5, 6)}};
  t.views.toolbar_background_color = rgb(7, 8, 9);
  t.views.toolbar_height = theme::Dimension{theme::DimensionKind::Dp, 40};
  apply_toolbar_palette(look, t);
  EXPECT_EQ(color_text(look.grip), "#010203");
  EXPECT_EQ(color_text(look.background), "#070809") << "the view's colour wins over the role";
  EXPECT_EQ(color_text(look.settings_icon), "#8C8C94") << "a missing role keeps the start value";
  ASSERT_TRUE(look.thickness);
  EXPECT_EQ(look.thickness->value, 40);
  t.palette.clear();
  t.views.toolbar_background_color.reset();
  apply_toolbar_palette(look, t);
  EXPECT_EQ(color_text(look.background), "#070809") << "an empty map changes nothing";
}

}  // namespace
}  // namespace kavelune::ui
