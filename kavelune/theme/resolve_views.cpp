// kavelune/theme/resolve_views.cpp
#include "kavelune/theme/resolve_views.h"

#include <algorithm>
#include <cmath>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"

namespace kavelune::theme {

namespace {

constexpr std::string_view kTarget = "kavelune_theme::resolve";
constexpr float kDefaultHeightRatio = 0.6f;

// Looks a role up as an ordinary palette name. A palette without it gives none, and the colour
// then stays unset unless the theme writes its own.
std::optional<Rgba> role(const Palette& palette, const char* name) {
  const auto found = palette.find(name);
  if (found == palette.end()) return std::nullopt;
  return found->second;
}

// Only presence decides: a written "transparent" is a present colour with alpha 0 and wins over
// the role.
std::optional<Rgba> color_or(std::optional<Rgba> own, std::optional<Rgba> fallback) {
  return own ? own : fallback;
}

float slice_px(const std::optional<Dimension>& edge) {
  if (!edge) return 0.0f;
  // There is no length to take a percentage of here, so the base is 0 and 25% gives 0. An infinite
  // percentage becomes NaN, which clamp_theme_px turns into 0. Dp values are not scaled: 12 and
  // '12px' both give 12.
  const float px = edge->kind == DimensionKind::Percent ? edge->value / 100.0f * 0.0f : edge->value;
  return clamp_theme_px(px);
}

Boxed<ResolvedNode> boxed(std::optional<ResolvedNode> node) {
  return node ? Boxed<ResolvedNode>(std::move(*node)) : Boxed<ResolvedNode>();
}

}  // namespace

std::optional<Rgba> resolve_color_value(const std::optional<ThemeColor>& color, const Palette& palette,
                                        bool dark) {
  if (!color) return std::nullopt;
  const auto text = pick_for_mode(*color, dark);
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  // The match is exact after trimming, so "Transparent" falls through to the literal parser and is
  // refused with a warning.
  if (trimmed == "transparent") return Rgba{0, 0, 0, 0};
  if (const auto name = color_reference_name(trimmed)) {
    // The palette holds final colours, so one lookup is enough. A name whose own value failed to
    // resolve was never stored and takes the warning below like an unknown one.
    if (const auto found = palette.find(std::string(*name)); found != palette.end()) return found->second;
    log::warn(kTarget, "主题颜色引用未解析: ${{{}}}（token 不在 colors 表）", *name);
    return std::nullopt;
  }
  if (auto literal = parse_hex_color(trimmed)) return literal;
  log::warn(kTarget, "主题颜色字面值非法: {}", trimmed);
  return std::nullopt;
}

ResolvedImage resolve_image(const ViewImage& image, const Palette& palette, bool dark) {
  ResolvedImage out;
  out.ref = image.ref;
  out.mode = image.mode;
  out.anchor = image.anchor;
  out.z = image.z;
  out.offset = image.offset;
  out.size = image.size;
  out.slice[0] = slice_px(image.slice.top);
  out.slice[1] = slice_px(image.slice.right);
  out.slice[2] = slice_px(image.slice.bottom);
  out.slice[3] = slice_px(image.slice.left);
  // Only an absent opacity becomes 1; a written 0 is kept.
  out.opacity = image.opacity.value_or(1.0f);
  out.tint = resolve_color_value(image.tint, palette, dark);
  out.disabled_tint = resolve_color_value(image.disabled_tint, palette, dark);
  return out;
}

// Copies the plain settings and resolves the colours, each own colour before the role passed in.
// Background colour, image and gradient are filled independently, so several can be present.
ResolvedNode resolve_node(const ViewNode& node, const Palette& palette, bool dark, std::optional<Rgba> bg,
                          std::optional<Rgba> border, std::optional<Rgba> text) {
  ResolvedNode out;
  out.shape = node.background.shape;
  out.border_style = node.border.style;
  out.font_family = node.font_family;
  out.prev_char = node.prev_char;
  out.next_char = node.next_char;
  out.margin = node.margin;
  out.padding = node.padding;
  out.border_width = node.border.width;
  out.border_radius = node.border.radius;
  out.line_spacing = node.line_spacing;
  out.col_gap = node.col_gap;
  out.title_gap = node.title_gap;
  // An absent size becomes 0, the same result as a written 0; the weight below works alike.
  out.font_size = node.font_size ? static_cast<float>(*node.font_size) : 0.0f;
  out.font_weight = node.font_weight.value_or(0);

  out.background_color = color_or(resolve_color_value(node.background.color, palette, dark), bg);
  out.border_color = color_or(resolve_color_value(node.border.color, palette, dark), border);
  out.text_color = color_or(resolve_color_value(node.color, palette, dark), text);
  if (node.background.image) out.background_image = resolve_image(*node.background.image, palette, dark);
  if (const auto& gradient = node.background.gradient) {
    std::vector<ResolvedStop> stops;
    for (const ViewGradientStop& stop : gradient->stops) {
      const auto color = resolve_color_value(stop.color, palette, dark);
      // A stop without a usable colour is dropped alone; the others still form the gradient.
      if (!color) continue;
      float pos = stop.pos;
      if (pos < 0.0f) pos = 0.0f;
      if (pos > 1.0f) pos = 1.0f;
      stops.push_back({*color, pos});
    }
    // With no stop left the gradient stays unset instead of being present but empty.
    if (!stops.empty()) {
      // The sort is stable because positions clamped to the same end meet: 1.7 and 1.2 both become
      // 1 and must stay in written order.
      std::stable_sort(stops.begin(), stops.end(),
                       [](const ResolvedStop& a, const ResolvedStop& b) { return a.pos < b.pos; });
      out.background_gradient =
          ResolvedGradient{gradient->type.empty() ? "linear" : gradient->type, gradient->angle, std::move(stops)};
    }
  }
  out.layers.reserve(node.layers.size());
  for (const ViewImage& layer : node.layers) out.layers.push_back(resolve_image(layer, palette, dark));
  if (node.prev_image) out.prev_image = resolve_image(*node.prev_image, palette, dark);
  if (node.next_image) out.next_image = resolve_image(*node.next_image, palette, dark);
  if (const auto& shadow = node.shadow) {
    out.shadow_offset_x = shadow->offset_x;
    out.shadow_offset_y = shadow->offset_y;
    out.shadow_blur = shadow->blur;
    out.shadow_spread = shadow->spread;
    out.shadow_spread_offset_x = shadow->spread_offset_x;
    out.shadow_spread_offset_y = shadow->spread_offset_y;
    // No role stands in here, so a shadow without a usable colour leaves shadow_color unset.
    out.shadow_color = resolve_color_value(shadow->color, palette, dark);
  }
  return out;
}

// Decides whether a state such as hover exists at all, then resolves it like any node. A role
// given by the caller is enough. The border gets no role, so a state has a border colour only when
// it writes one.
std::optional<ResolvedNode> resolve_state_node(const Boxed<ViewNode>& state, const Palette& palette, bool dark,
                                               std::optional<Rgba> bg, std::optional<Rgba> text) {
  if (!state) {
    if (!bg && !text) return std::nullopt;
    // The theme wrote no such state, yet a role colours it: an empty node carries just the roles.
    return resolve_node(ViewNode{}, palette, dark, bg, std::nullopt, text);
  }
  const ViewNode& node = *state;
  const auto& gradient = node.background.gradient;
  // Colours count only when they resolve, while a gradient counts by having stops, whatever their
  // colours, and layers by being there. Padding, margin or font size do not count, so { padding =
  // 4 } without a role gives no state.
  const bool shows = resolve_color_value(node.background.color, palette, dark).has_value() ||
                     node.background.image.has_value() || (gradient && !gradient->stops.empty()) ||
                     !node.layers.empty() || resolve_color_value(node.color, palette, dark).has_value() ||
                     resolve_color_value(node.border.color, palette, dark).has_value() ||
                     node.border.width.has_value() || bg.has_value() || text.has_value() ||
                     node.font_weight.has_value();
  if (!shows) return std::nullopt;
  return resolve_node(node, palette, dark, bg, std::nullopt, text);
}

// Resolves the main nodes first, then their states, then the settings that sit directly on the
// result, and last the optional parts. A std::nullopt role means that colour stays unset when the
// theme omits it.
ResolvedViews resolve_views(const Views& views, const Palette& palette, bool dark) {
  ResolvedViews out;
  auto r = [&](const char* name) { return role(palette, name); };
  out.window = resolve_node(views.window, palette, dark, r("bg"), r("border"), std::nullopt);
  out.preedit_bar = resolve_node(views.preedit_bar, palette, dark, r("surface"), std::nullopt, r("text_dim"));
  out.candidate_list = resolve_node(views.candidate_list, palette, dark, std::nullopt, std::nullopt, std::nullopt);
  out.item = resolve_node(views.item, palette, dark, std::nullopt, std::nullopt, std::nullopt);
  out.index = resolve_node(views.index, palette, dark, r("accent"), std::nullopt, r("on_accent"));
  out.text = resolve_node(views.text, palette, dark, std::nullopt, std::nullopt, r("text"));
  out.comment = resolve_node(views.comment, palette, dark, std::nullopt, std::nullopt, r("text_hint"));
  out.accent_bar = resolve_node(views.accent_bar, palette, dark, r("accent"), std::nullopt, std::nullopt);
  out.footer_bar = resolve_node(views.footer_bar, palette, dark, std::nullopt, std::nullopt, std::nullopt);
  out.mode_label = resolve_node(views.mode_label, palette, dark, std::nullopt, std::nullopt, r("text_hint"));
  const auto shadow_role = r("shadow");

  // Must follow the node assignments above, since assigning out.item as a whole would discard its
  // states. With a selection role in the palette a selected item exists even if the theme writes
  // none.
  out.item.selected = boxed(resolve_state_node(views.item.selected, palette, dark, r("selection"), r("selection_text")));
  out.item.hover = boxed(resolve_state_node(views.item.hover, palette, dark, r("hover"), std::nullopt));
  out.item.disabled = boxed(resolve_state_node(views.item.disabled, palette, dark, std::nullopt, std::nullopt));
  out.text.selected = boxed(resolve_state_node(views.text.selected, palette, dark, std::nullopt, r("selection_text")));
  out.text.hover = boxed(resolve_state_node(views.text.hover, palette, dark, std::nullopt, std::nullopt));
  out.index.selected = boxed(resolve_state_node(views.index.selected, palette, dark, std::nullopt, std::nullopt));
  out.index.hover = boxed(resolve_state_node(views.index.hover, palette, dark, std::nullopt, std::nullopt));
  out.comment.selected = boxed(resolve_state_node(views.comment.selected, palette, dark, std::nullopt, std::nullopt));
  out.comment.hover = boxed(resolve_state_node(views.comment.hover, palette, dark, std::nullopt, std::nullopt));

  out.labels = views.index.labels;
  out.list_gap = views.candidate_list.gap;
  out.list_band_gap = views.candidate_list.band_gap;
  out.list_row_gap = views.candidate_list.row_gap;

  // Without a written shadow these fields keep their defaults and the shadow role goes unused. The
  // window node carries the same shadow from resolve_node, but only this colour falls back to the
  // role.
  if (const auto& shadow = views.window.shadow) {
    out.window_shadow_offset_x = shadow->offset_x;
    out.window_shadow_offset_y = shadow->offset_y;
    out.window_shadow_blur = shadow->blur;
    out.window_shadow_spread = shadow->spread;
    out.window_shadow_spread_offset_x = shadow->spread_offset_x;
    out.window_shadow_spread_offset_y = shadow->spread_offset_y;
    out.window_shadow_color = color_or(resolve_color_value(shadow->color, palette, dark), shadow_role);
  }
  if (const auto& offset = views.window.position_offset) {
    out.window_position_offset_x = offset->x;
    out.window_position_offset_y = offset->y;
  }

  out.accent_bar_enabled = views.accent_bar.enabled.value_or(false);
  out.accent_bar_width = views.accent_bar.width;
  out.accent_bar_offset = views.accent_bar.offset;
  out.accent_bar_height_ratio = kDefaultHeightRatio;
  if (const auto ratio = views.accent_bar.height_ratio) {
    // 0 is refused and 1 accepted. NaN fails both comparisons, so it also ends in the warning and
    // keeps 0.6.
    if (*ratio > 0.0f && *ratio <= 1.0f) {
      out.accent_bar_height_ratio = *ratio;
    } else {
      log::warn(kTarget, "accent_bar.height_ratio 超出值域 (0,1]，回退默认 {} ratio={}", kDefaultHeightRatio,
                *ratio);
    }
  }

  // Status, tooltip and toast exist only when the theme writes them, an empty table included; role
  // colours alone do not create them.
  if (views.status) out.status = resolve_node(*views.status, palette, dark, r("status_bg"), std::nullopt, r("status_text"));
  if (views.tooltip) {
    out.tooltip = resolve_node(*views.tooltip, palette, dark, r("tooltip_bg"), std::nullopt, r("tooltip_text"));
  }
  if (views.toast) out.toast = resolve_node(*views.toast, palette, dark, r("toast_bg"), std::nullopt, r("toast_text"));

  if (const auto& menu = views.menu) {
    ResolvedMenu resolved;
    resolved.root = resolve_node(menu->root, palette, dark, r("menu_bg"), r("menu_border"), r("menu_text"));
    resolved.item = resolve_node(menu->item, palette, dark, std::nullopt, std::nullopt, r("menu_text"));
    // With the matching roles in the palette, hover and disabled exist even when the menu table is
    // empty.
    resolved.item.hover =
        boxed(resolve_state_node(menu->item.hover, palette, dark, r("menu_hover_bg"), r("menu_hover_text")));
    resolved.item.disabled =
        boxed(resolve_state_node(menu->item.disabled, palette, dark, std::nullopt, r("menu_disabled")));
    resolved.separator = resolve_node(menu->separator, palette, dark, r("menu_separator"), std::nullopt, std::nullopt);
    resolved.min_width = menu->min_width;
    out.menu = std::move(resolved);
  }

  // Without a toolbar table the toolbar roles are not applied either, so both colours stay unset.
  if (const auto& toolbar = views.toolbar) {
    out.toolbar_height = toolbar->height;
    out.toolbar_grip_width = toolbar->grip_width;
    out.toolbar_button_width = toolbar->button_width;
    out.toolbar_button_padding = toolbar->button_padding;
    out.toolbar_button_radius = toolbar->button_radius;
    out.toolbar_background_color =
        color_or(resolve_color_value(toolbar->background.color, palette, dark), r("toolbar_background"));
    out.toolbar_border_color =
        color_or(resolve_color_value(toolbar->border.color, palette, dark), r("toolbar_border"));
    out.toolbar_border_width = toolbar->border.width;
    out.toolbar_border_radius = toolbar->border.radius;
  }
  return out;
}

// Keeps a length between -limit and limit; limit must not be negative, as std::clamp needs ordered
// bounds.
float clamp_theme_px(float value, float limit) {
  // NaN compares false with both bounds and would pass std::clamp unchanged.
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, -limit, limit);
}

// At scale 1.5, Dp 10 gives 15 and Px 10 stays 10; 50 per cent of a base of 300 gives 150. The
// fallback counts as pixels already and is not scaled. The bound is applied last, so an
// overflowing product is cut as well.
float theme_length_px(const std::optional<Dimension>& length, float scale, float percent_base, float fallback,
                      float limit) {
  if (!length) return clamp_theme_px(fallback, limit);
  float px = length->value;
  switch (length->kind) {
    case DimensionKind::Dp: px *= scale; break;
    case DimensionKind::Px: break;
    case DimensionKind::Percent: px = px / 100.0f * percent_base; break;
  }
  return clamp_theme_px(px, limit);
}

// The percentage base is 0, so a percentage gives no blur, and a negative length is raised to 0.
float theme_blur_px(const std::optional<Dimension>& length, float scale) {
  return std::max(0.0f, theme_length_px(length, scale, 0.0f, 0.0f, kMaxThemeBlurPx));
}

ViewSize clamp_theme_size(ViewSize size) {
  const auto limit = static_cast<int32_t>(kMaxThemeLengthPx);
  return ViewSize{std::clamp(size.w, 0, limit), std::clamp(size.h, 0, limit)};
}

// Unlike a length, a font size has no negative range; NaN becomes 0.
float clamp_theme_font_size(float size) {
  if (std::isnan(size)) return 0.0f;
  return std::clamp(size, 0.0f, kMaxThemeFontSize);
}

}  // namespace kavelune::theme
