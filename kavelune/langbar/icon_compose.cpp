#include "kavelune/langbar/icon_compose.h"

#include <algorithm>
#include <cmath>

namespace kavelune::langbar {

namespace {

float layer_at(const CoverageMask& mask, size_t i) {
  return mask.size == 0 ? 0.0f : std::clamp(mask.values[i], 0.0f, 1.0f);
}

uint8_t icon_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Share of the side the dash covers, and the knockout's and the triangle's proportions.
constexpr float kDashLength = 0.28f, kRingWidth = 0.07f, kOutset = 0.07f, kTriangleLeg = 0.28f;

}  // namespace

std::vector<uint8_t> composite_icon(uint32_t n, const IconLayers& layers, const IconInk& ink) {
  std::vector<uint8_t> out(size_t{n} * n * 4, 0);
  const float a = std::isnan(ink.badge_alpha) ? 0.0f : std::clamp(ink.badge_alpha, 0.0f, 1.0f);
  const float m = ink.glyph;
  const std::array<float, 3> cp{float(ink.badge.b), float(ink.badge.g), float(ink.badge.r)};
  const std::array<float, 3> cf{float(ink.full_width.b), float(ink.full_width.g), float(ink.full_width.r)};
  for (size_t i = 0; i < size_t{n} * n; ++i) {
    const float l = layer_at(layers.label, i) * (1 - layer_at(layers.knockout, i));
    const float p = layer_at(layers.badge, i) * a;
    const float f = layer_at(layers.full_width, i) * a;
    const float g = layer_at(layers.ring, i);
    const float alpha = ((l * (1 - p) + p) * (1 - f) + f) * (1 - g) + g;
    uint8_t* px = out.data() + i * 4;
    px[3] = icon_byte(alpha * 255);
    if (!(alpha > 0)) continue;
    for (int c = 0; c < 3; ++c) {
      const float v = p * cp[c] * (1 - f) * (1 - g) + l * (1 - p) * m * (1 - f) * (1 - g) + f * cf[c] * (1 - g) + g * m;
      px[c] = icon_byte(v / alpha);
    }
  }
  return out;
}

CoverageMask demo_ring_mask(uint32_t n, uint32_t frame) {
  CoverageMask mask(n);
  const float fn = float(n), phase = float(frame) / 40, band = kRingWidth * fn;
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      // Every sample of a pixel this far inside lies beyond the band.
      const float fx = float(x), fy = float(y);
      if (fx > band && fy > band && fn - fx - 1 > band && fn - fy - 1 > band) continue;
      int count = 0;
      for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
          const float sx = float(x) + (float(i) + 0.5f) * 0.25f, sy = float(y) + (float(j) + 0.5f) * 0.25f;
          const float d = std::min({sx, sy, fn - sx, fn - sy});
          if (d > band) continue;
          float along = 0;
          if (d == sy) {
            along = sx;
          } else if (d == fn - sx) {
            along = fn + sy;
          } else if (d == fn - sy) {
            along = 2 * fn + (fn - sx);
          } else {
            along = 3 * fn + (fn - sy);
          }
          float t = std::fmod(along / (4 * fn) - phase, 1.0f);
          if (t < 0) t += 1;
          if (t < kDashLength) ++count;
        }
      }
      mask.values[size_t{y} * n + x] = float(count) / 16;
    }
  }
  return mask;
}

IconLayers icon_layers(ui::draw::TextEngine& engine, uint32_t n, const IconKey& key, const IconSettings& settings) {
  const ui::IconRendererSettings shapes{.badge = static_cast<ui::PunctBadge>(settings.badge_style <= 5 ? settings.badge_style : 0),
                                        .badge_scale = settings.badge_scale,
                                        .colored = settings.colored,
                                        .size_marks = settings.size_marks};
  IconLayers layers;
  layers.label = ui::render_label_mask(n, engine, key.label, shapes);
  if (key.punct != 0 && settings.badge_style != 0) {
    layers.badge = ui::render_punct_badge(n, key.punct, 0, shapes);
    // A translucent badge lets the label show through; only an opaque one cuts it away.
    if (settings.badge_alpha >= 1) layers.knockout = ui::render_punct_badge(n, key.punct, kOutset * float(n), shapes);
  }
  if (key.full_width && settings.full_width_mark) {
    const float r = std::max(0.0f, settings.full_width_mark_scale) * kTriangleLeg * float(n);
    if (r > 0) {
      layers.full_width = CoverageMask(n);
      ui::fill_corner_triangle(layers.full_width, n, r, false, 0, true);
      if (settings.badge_alpha >= 1) {
        CoverageMask cut(n);
        ui::fill_corner_triangle(cut, n, r + kOutset * float(n), false, 0, true);
        if (layers.knockout.size == 0) layers.knockout = CoverageMask(n);
        for (size_t i = 0; i < cut.values.size(); ++i) {
          float& k = layers.knockout.values[i];
          k = k + cut.values[i] * (1 - k);
        }
      }
    }
  }
  if (settings.demo) layers.ring = demo_ring_mask(n, key.frame);
  return layers;
}

std::vector<std::vector<uint8_t>> render_icon_set(ui::draw::TextEngine& engine, const IconKey& key,
                                                  const IconSettings& settings) {
  const auto layout = coordinator::menu::icon_variant_layout();
  std::vector<std::vector<uint8_t>> images;
  images.reserve(layout.size());
  IconLayers layers;
  uint32_t layers_size = 0;
  for (const auto& variant : layout) {
    const uint32_t n = variant.key & 0xFFFF;
    if (n != layers_size) {
      layers = icon_layers(engine, n, key, settings);
      layers_size = n;
    }
    const bool light = (variant.key & coordinator::menu::kIconFlaggedBit) != 0;
    IconInk ink;
    ink.glyph = light ? 255 : 0;
    ink.badge_alpha = settings.badge_alpha;
    const IconRgb glyph{ink.glyph, ink.glyph, ink.glyph};
    ink.badge = settings.colored ? (key.punct == 1 ? settings.punct_chinese : settings.punct_english) : glyph;
    ink.full_width = settings.colored ? settings.full_width : glyph;
    images.push_back(composite_icon(n, layers, ink));
  }
  return images;
}

}  // namespace kavelune::langbar
