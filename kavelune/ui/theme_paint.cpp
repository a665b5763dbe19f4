#include "kavelune/ui/theme_paint.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "kavelune/base/utf8.h"

namespace kavelune::ui::draw {
namespace {

using theme::Dimension;
using theme::DimensionKind;

// Logical lengths scale, device lengths stay, percentages have no base here. Clamped, since
// these numbers size buffers and loops further on.
float length(const std::optional<Dimension>& d, float scale) {
  return theme::theme_length_px(d, scale, 0.0f);
}

bool is_absolute(std::string_view ref) {
  if (!ref.empty() && (ref[0] == '/' || ref[0] == '\\')) return true;
  return ref.size() >= 2 && ref[1] == ':' &&
         ((ref[0] >= 'a' && ref[0] <= 'z') || (ref[0] >= 'A' && ref[0] <= 'Z'));
}

}  // namespace

ThemeShadow theme_shadow_of(const theme::ResolvedNode& n) {
  return {n.shadow_offset_x, n.shadow_offset_y,        n.shadow_blur, n.shadow_spread,
          n.shadow_spread_offset_x, n.shadow_spread_offset_y, n.shadow_color};
}

ThemeShadow window_shadow_of(const theme::ResolvedViews& v) {
  return {v.window_shadow_offset_x,        v.window_shadow_offset_y,
          v.window_shadow_blur,            v.window_shadow_spread,
          v.window_shadow_spread_offset_x, v.window_shadow_spread_offset_y,
          v.window_shadow_color};
}

std::optional<ShadowSpec> resolve_shadow(const ThemeShadow& s, float scale) {
  if (!s.color || s.color->a == 0) return std::nullopt;
  ShadowSpec out;
  out.offset_x = length(s.offset_x, scale);
  out.offset_y = length(s.offset_y, scale);
  out.blur = std::max(theme::theme_blur_px(s.blur, scale), 0.0f);
  out.spread = std::max(theme::theme_blur_px(s.spread, scale), 0.0f);
  out.spread_offset_x = length(s.spread_offset_x, scale);
  out.spread_offset_y = length(s.spread_offset_y, scale);
  out.color = s.color->packed();
  if (out.blur <= 0 && out.spread <= 0 && out.offset_x + out.spread_offset_x == 0 &&
      out.offset_y + out.spread_offset_y == 0) {
    return std::nullopt;
  }
  return out;
}

std::vector<ImageLayer> resolve_layers(const std::vector<theme::ResolvedImage>& layers,
                                       const theme::ResolvedTheme& theme, float scale) {
  std::vector<ImageLayer> out;
  for (const theme::ResolvedImage& in : layers) {
    std::optional<std::string> path = resolve_resource(theme, in.ref);
    if (!path) continue;
    ImageLayer layer;
    layer.path = std::move(*path);
    layer.anchor = in.anchor;
    layer.order = in.z;
    const auto place = [&](const std::optional<Dimension>& d, float& offset, float& percent) {
      if (!d) return;
      if (d->kind == DimensionKind::Percent) {
        percent = theme::clamp_theme_px(d->value);
      } else {
        offset = length(d, scale);
      }
    };
    place(in.offset.x, layer.offset_x, layer.offset_percent_x);
    place(in.offset.y, layer.offset_y, layer.offset_percent_y);
    const theme::ViewSize size = theme::clamp_theme_size(in.size);
    layer.width = size.w > 0 ? theme::clamp_theme_px(static_cast<float>(size.w) * scale) : 0;
    layer.height = size.h > 0 ? theme::clamp_theme_px(static_cast<float>(size.h) * scale) : 0;
    layer.opacity = in.opacity;
    out.push_back(std::move(layer));
  }
  return out;
}

std::optional<std::string> resolve_resource(const theme::ResolvedTheme& theme,
                                            std::string_view reference) {
  if (reference.empty()) return std::nullopt;
  if (auto it = theme.resources.find(std::string(reference)); it != theme.resources.end()) {
    return it->second;
  }
  if (!reference.starts_with("data:") && !is_absolute(reference)) {
    for (const std::string& dir : theme.theme_dirs) {
      const std::filesystem::path joined = path_from_utf8(dir) / path_from_utf8(reference);
      std::error_code ec;
      if (std::filesystem::exists(joined, ec)) return path_to_utf8(joined);
    }
  }
  return std::string(reference);
}

std::optional<BoxImage> box_image_of(const theme::ResolvedTheme& theme,
                                     const std::optional<theme::ResolvedImage>& image) {
  if (!image) return std::nullopt;
  auto path = resolve_resource(theme, image->ref);
  if (!path) return std::nullopt;
  BoxImage out;
  out.path = *path;
  out.mode = image->mode;
  for (int i = 0; i < 4; ++i) out.slice[i] = uint32_t(std::clamp(image->slice[i], 0.0f, theme::kMaxThemeLengthPx));
  out.opacity = image->opacity;
  if (image->tint) out.tint = image->tint->packed();
  return out;
}

}  // namespace kavelune::ui::draw
