#include "kavelune/ui/window_palette.h"

#include <algorithm>

#include <fmt/format.h>

#include "kavelune/ui/theme_paint.h"

namespace kavelune::ui {

namespace {

std::optional<Color> packed_window_palette(const std::optional<theme::Rgba>& c) {
  if (!c) return std::nullopt;
  return c->packed();
}

// A border width or radius: logical times the scale, device as written, percent 0, unset the
// fallback.
float length_window_palette(const std::optional<theme::Dimension>& d, float scale, float fallback) {
  return theme::theme_length_px(d, scale, 0, fallback);
}

std::optional<draw::BoxImage> image_of_window_palette(const theme::ResolvedTheme& theme, const std::optional<theme::ResolvedImage>& image) {
  return draw::box_image_of(theme, image);
}

std::optional<draw::BoxGradient> gradient_of_window_palette(const std::optional<theme::ResolvedGradient>& g) {
  if (!g) return std::nullopt;
  draw::BoxGradient out;
  out.radial = g->type == "radial";
  out.angle = g->angle;
  for (const auto& s : g->stops) out.stops.push_back({s.color.packed(), s.pos});
  return out;
}

// The node's font size as an absolute size when it sets one: the shipped themes write sizes
// ("font_size = 16"), as the candidate window reads its slots.
float node_font_size(const theme::ResolvedNode& node, float fallback, float floor) {
  const float size = node.font_size != 0 ? theme::clamp_theme_font_size(node.font_size) : fallback;
  return std::max(size, floor);
}

const std::optional<theme::ResolvedNode>& node_of(TipKind kind, const theme::ResolvedTheme& theme) {
  switch (kind) {
    case TipKind::tooltip: return theme.views.tooltip;
    case TipKind::status: return theme.views.status;
    case TipKind::toast: return theme.views.toast;
  }
  return theme.views.tooltip;
}

}  // namespace

std::optional<Color> theme_role(const theme::ResolvedTheme& theme, std::string_view role) {
  auto it = theme.palette.find(std::string(role));
  if (it == theme.palette.end()) return std::nullopt;
  return it->second.packed();
}

TipLook initial_tip_look(TipKind kind, float scale) {
  TipLook look;
  switch (kind) {
    case TipKind::tooltip:
      look.background = color_rrggbbaa(0x3C3C40F0), look.text = color_rrggbbaa(0xF0F0F5FF), look.font_size = 13;
      break;
    case TipKind::status:
      look.background = color_rrggbbaa(0x282828EB), look.text = color_rrggbbaa(0xF5F5F5FF), look.font_size = 18;
      break;
    case TipKind::toast:
      look.background = color_rrggbbaa(0x2C2C30F0), look.text = color_rrggbbaa(0xF0F0F5FF), look.font_size = 15;
      look.border_width = std::max(1.0f, 2 * scale);
      break;
  }
  return look;
}

void apply_tip_palette(TipKind kind, TipLook& look, std::shared_ptr<const theme::ResolvedTheme> theme, float scale) {
  if (!theme) return;
  const theme::ResolvedTheme& t = *theme;
  const char* bg_role = kind == TipKind::tooltip ? "tooltip_bg" : kind == TipKind::status ? "status_bg" : "toast_bg";
  const char* text_role = kind == TipKind::tooltip ? "tooltip_text" : kind == TipKind::status ? "status_text" : "toast_text";
  if (kind == TipKind::tooltip) {
    const TipLook start = initial_tip_look(kind, scale);
    look.background = theme_role(t, bg_role).value_or(start.background);
    look.text = theme_role(t, text_role).value_or(start.text);
  } else {
    look.background = theme_role(t, bg_role).value_or(look.background);
    look.text = theme_role(t, text_role).value_or(look.text);
  }
  const auto& node = node_of(kind, t);
  if (node) {
    if (auto c = packed_window_palette(node->background_color)) look.background = *c;
    if (auto c = packed_window_palette(node->text_color)) look.text = *c;
  }
  if (kind == TipKind::toast) {
    const TipLook start = initial_tip_look(kind, scale);
    const char* mark_roles[] = {"toast_info", "toast_success", "toast_error"};
    for (size_t i = 0; i < look.kind_marks.size(); ++i) {
      look.kind_marks[i] = theme_role(t, mark_roles[i]).value_or(start.kind_marks[i]);
    }
  }
  look.font_size = kind == TipKind::tooltip ? 13.0f
                   : node                  ? node_font_size(*node, float(t.font_size), 8)
                                           : std::max(float(t.font_size), 8.0f);
  look.border_color.reset();
  look.border_width = kind == TipKind::toast ? std::max(1.0f, 2 * scale) : 0;
  look.radius.reset();
  look.shadow.reset();
  look.gradient.reset();
  look.image.reset();
  look.layers.clear();
  if (node) {
    look.gradient = gradient_of_window_palette(node->background_gradient);
    look.image = image_of_window_palette(t, node->background_image);
    if (!node->layers.empty()) look.layers = draw::resolve_layers(node->layers, t, scale);
    look.shadow = draw::resolve_shadow(draw::theme_shadow_of(*node), scale);
    if (node->border_color) {
      look.border_color = node->border_color->packed();
      look.border_width = std::max(1.0f, length_window_palette(node->border_width, scale, kind == TipKind::toast ? 2 * scale : scale));
    }
    if (node->border_radius) look.radius = std::max(0.0f, length_window_palette(node->border_radius, scale, 0));
  }
  look.theme = std::move(theme);
}

MenuLook initial_menu_look(float scale) {
  MenuLook look;
  look.border_width = std::max(1.0f, scale);
  look.radius = 6 * scale;
  return look;
}

void apply_menu_palette(MenuLook& look, std::shared_ptr<const theme::ResolvedTheme> theme, float scale) {
  if (!theme) return;
  const theme::ResolvedTheme& t = *theme;
  const MenuLook start;
  look.background = theme_role(t, "menu_bg").value_or(start.background);
  look.text = theme_role(t, "menu_text").value_or(start.text);
  look.disabled = theme_role(t, "menu_disabled").value_or(start.disabled);
  look.border = theme_role(t, "menu_border").value_or(start.border);
  look.separator = theme_role(t, "menu_separator").value_or(start.separator);
  look.hover_background = theme_role(t, "menu_hover_bg").value_or(start.hover_background);
  look.hover_text = theme_role(t, "menu_hover_text").value_or(look.text);

  const theme::ResolvedMenu* menu = t.views.menu ? &*t.views.menu : nullptr;
  look.root.reset();
  look.item.reset();
  look.min_width = menu ? menu->min_width : std::nullopt;
  look.font_size = 14;
  look.font_family.reset();
  // The theme model always has the three menu nodes once a [menu] table exists.
  if (menu) {
    const theme::ResolvedNode& item = menu->item;
    look.item = item;
    look.root = menu->root;
    look.font_size = node_font_size(item, 14, 6);
    if (item.font_family) look.font_family = item.font_family;
    if (auto c = packed_window_palette(item.text_color)) look.text = *c;
    const theme::ResolvedNode* hover = item.hover ? &*item.hover : nullptr;
    if (hover && hover->background_color) look.hover_background = hover->background_color->packed();
    look.hover_text = hover && hover->text_color ? hover->text_color->packed()
                                                 : theme_role(t, "menu_hover_text").value_or(look.text);
    if (item.disabled && item.disabled->text_color) look.disabled = item.disabled->text_color->packed();
    if (auto c = packed_window_palette(menu->separator.background_color)) look.separator = *c;
  }
  look.gradient.reset();
  look.image.reset();
  look.layers.clear();
  look.shadow.reset();
  look.border_width = std::max(1.0f, scale);
  look.radius = 6 * scale;
  if (menu) {
    const theme::ResolvedNode& root = menu->root;
    look.gradient = gradient_of_window_palette(root.background_gradient);
    look.image = image_of_window_palette(t, root.background_image);
    if (!root.layers.empty()) look.layers = draw::resolve_layers(root.layers, t, scale);
    if (auto c = packed_window_palette(root.background_color)) look.background = *c;
    if (auto c = packed_window_palette(root.border_color)) look.border = *c;
    look.border_width = std::max(1.0f, length_window_palette(root.border_width, scale, scale));
    look.radius = std::max(0.0f, length_window_palette(root.border_radius, scale, 6 * scale));
    look.shadow = draw::resolve_shadow(draw::theme_shadow_of(root), scale);
  }
  look.theme = std::move(theme);
}

void apply_toolbar_palette(ToolbarLook& look, const theme::ResolvedTheme& t) {
  auto role = [&](const char* name, Color& slot) {
    if (auto c = theme_role(t, name)) slot = *c;
  };
  role("toolbar_background", look.background);
  role("toolbar_full_width_off_text", look.text);
  role("toolbar_mode_chinese_bg", look.active_background);
  role("toolbar_mode_text", look.active_text);
  role("toolbar_border", look.border);
  role("toolbar_grip", look.grip);
  role("toolbar_settings_icon", look.settings_icon);
  role("toolbar_hover", look.hover);
  const theme::ResolvedViews& v = t.views;
  look.thickness = v.toolbar_height;
  look.grip_length = v.toolbar_grip_width;
  look.button_length = v.toolbar_button_width;
  look.button_inset = v.toolbar_button_padding;
  look.button_radius = v.toolbar_button_radius;
  look.bar_radius = v.toolbar_border_radius;
  look.border_width = v.toolbar_border_width;
  if (v.toolbar_background_color) look.background = v.toolbar_background_color->packed();
  if (v.toolbar_border_color) look.border = v.toolbar_border_color->packed();
}

std::string color_text(Color c) {
  if (draw::alpha_of(c) == 255) return fmt::format("#{:02X}{:02X}{:02X}", draw::red_of(c), draw::green_of(c), draw::blue_of(c));
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", draw::red_of(c), draw::green_of(c), draw::blue_of(c), draw::alpha_of(c));
}

}  // namespace kavelune::ui
