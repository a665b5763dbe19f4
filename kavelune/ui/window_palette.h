// kavelune/ui/window_palette.h: the looks of the small windows (popup menu, toolbar, status tip,
// toast, row tooltip) derived from the resolved theme's colour roles and view nodes. Each window
// keeps its look and the theme copy it came from, so that a change of monitor DPI re-derives
// the sizes without the coordinator.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelune/theme/resolved_theme.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/theme_paint.h"

namespace kavelune::ui {

using draw::Color;

// A colour written as the theme writes it, #RRGGBBAA, here as the number 0xRRGGBBAA.
constexpr Color color_rrggbbaa(uint32_t v) {
  return draw::rgba(uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}
// The colour a role of the theme's palette names; none when the theme lacks the role.
std::optional<Color> theme_role(const theme::ResolvedTheme& theme, std::string_view role);

enum class TipKind : uint8_t { tooltip, status, toast };

// What one tip window draws with, in device pixels where it is a size.
struct TipLook {
  Color background = 0;
  Color text = 0;
  float font_size = 13;  // logical pixels; the text engine gets font_size x scale
  std::optional<Color> border_color;
  float border_width = 0;  // used with a border colour (the toast always draws one)
  std::optional<float> radius;  // the theme's corner radius; none: the window's own default
  std::optional<draw::ShadowSpec> shadow;
  std::optional<draw::BoxGradient> gradient;
  std::optional<draw::BoxImage> image;
  std::vector<draw::ImageLayer> layers;
  std::shared_ptr<const theme::ResolvedTheme> theme;  // the copy the look came from
  // The toast's mark of each ToastKind (info, success, error): the border when the theme sets
  // none, else a bar at the bubble's left; the roles "toast_info", "toast_success" and
  // "toast_error" replace the built-in colours.
  std::array<Color, 3> kind_marks{color_rrggbbaa(0x409EFFFF), color_rrggbbaa(0x52C46EFF), color_rrggbbaa(0xF56C6CFF)};
};

// The colours and sizes a tip window starts with, before any theme.
TipLook initial_tip_look(TipKind kind, float scale);
// Stores the theme in the look and derives everything from its roles and the kind's node
// (`tooltip`, `status`, `toast`). For the status tip and the toast a missing role keeps the
// current colour; for the row tooltip it gives the default.
void apply_tip_palette(TipKind kind, TipLook& look, std::shared_ptr<const theme::ResolvedTheme> theme, float scale);

struct MenuLook {
  Color background = color_rrggbbaa(0xFAFAFAFC);
  Color text = color_rrggbbaa(0x282828FF);
  Color disabled = color_rrggbbaa(0xAFAFB2FF);
  Color border = color_rrggbbaa(0xCDCDD0E6);
  Color separator = color_rrggbbaa(0xE4E4E6FF);
  Color hover_background = color_rrggbbaa(0xE1ECFCFF);
  Color hover_text = color_rrggbbaa(0x282828FF);
  float font_size = 14;  // logical pixels
  float border_width = 1;  // device pixels
  float radius = 6;
  std::optional<draw::ShadowSpec> shadow;
  std::optional<draw::BoxGradient> gradient;
  std::optional<draw::BoxImage> image;
  std::vector<draw::ImageLayer> layers;
  // The nodes the layout reads (paddings, item radius, minimum width).
  std::optional<theme::ResolvedNode> root, item;
  std::optional<theme::Dimension> min_width;
  std::optional<std::string> font_family;
  std::shared_ptr<const theme::ResolvedTheme> theme;
};

MenuLook initial_menu_look(float scale);
void apply_menu_palette(MenuLook& look, std::shared_ptr<const theme::ResolvedTheme> theme, float scale);

struct ToolbarLook {
  Color background = color_rrggbbaa(0xFFFFFFF5);
  Color text = color_rrggbbaa(0x48484EFF);  // plain text and icons
  Color active_background = color_rrggbbaa(0x4285F4FF);
  Color active_text = color_rrggbbaa(0xFFFFFFFF);
  Color border = color_rrggbbaa(0xD6D6DCFF);  // and the separators
  Color grip = color_rrggbbaa(0xBABAC2FF);
  Color settings_icon = color_rrggbbaa(0x8C8C94FF);
  Color hover = color_rrggbbaa(0x0000000D);
  // Bar thickness, grip length, button length, button inset, button corner radius, bar corner
  // radius, border width; unset: the toolbar's defaults.
  std::optional<theme::Dimension> thickness, grip_length, button_length, button_inset, button_radius, bar_radius,
      border_width;
};

// Present roles replace the colours (an empty role map changes none); the toolbar views'
// dimensions are copied, their background and border colours win over the roles.
void apply_toolbar_palette(ToolbarLook& look, const theme::ResolvedTheme& theme);

// "#RRGGBB" or "#RRGGBBAA" (alpha FF is left out), for log lines and tests.
std::string color_text(Color c);

}  // namespace kavelune::ui
