#include "kavelune/ui/langbar_icon.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui {

namespace {

constexpr float kSamples[4] = {0.125f, 0.375f, 0.625f, 0.875f};

// Adds the shape's coverage over the pixels of the box [x0, x1) x [y0, y1) (clipped to the
// mask): k of 16 samples inside make old + k/16 x (1 - old).
template <class Inside>
void accumulate(CoverageMask& mask, float x0, float y0, float x1, float y1, Inside inside) {
  if (mask.size == 0) return;
  const float n = float(mask.size);
  auto clip = [n](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, n); };
  const uint32_t ax = uint32_t(std::floor(clip(x0))), ay = uint32_t(std::floor(clip(y0)));
  const uint32_t bx = uint32_t(std::ceil(clip(x1))), by = uint32_t(std::ceil(clip(y1)));
  for (uint32_t y = ay; y < by && y < mask.size; ++y) {
    for (uint32_t x = ax; x < bx && x < mask.size; ++x) {
      int k = 0;
      for (float j : kSamples) {
        for (float i : kSamples) k += inside(float(x) + i, float(y) + j) ? 1 : 0;
      }
      if (k == 0) continue;
      float& v = mask.values[size_t{y} * mask.size + x];
      v += float(k) / 16.0f * (1.0f - v);
    }
  }
}

struct Ink {
  bool any = false;
  float dx = 0, dy = 0;
  float error() const { return any ? std::max(std::fabs(dx), std::fabs(dy)) : std::numeric_limits<float>::infinity(); }
};

Ink ink_of(const CoverageMask& mask) {
  Ink ink;
  uint32_t top = mask.size, bottom = 0, left = mask.size, right = 0;
  for (uint32_t y = 0; y < mask.size; ++y) {
    for (uint32_t x = 0; x < mask.size; ++x) {
      if (mask.at(x, y) < 0.1f) continue;
      ink.any = true;
      top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
    }
  }
  if (!ink.any) return ink;
  const float c = float(mask.size) / 2;
  ink.dy = c - float(top + bottom + 1) / 2;
  ink.dx = c - float(left + right + 1) / 2;
  return ink;
}

int size_mark_count(uint32_t n) {
  switch (n) {
    case 20: return 2;
    case 24: return 3;
    case 28: return 4;
    case 32: return 5;
    case 40: return 6;
    case 48: return 7;
    default: return 1;
  }
}

}  // namespace

void fill_rect(CoverageMask& mask, float cx, float cy, float hw, float hh) {
  accumulate(mask, cx - hw, cy - hh, cx + hw, cy + hh,
             [&](float x, float y) { return std::fabs(x - cx) <= hw && std::fabs(y - cy) <= hh; });
}

void fill_ring(CoverageMask& mask, float cx, float cy, float outer, float inner) {
  accumulate(mask, cx - outer, cy - outer, cx + outer, cy + outer, [&](float x, float y) {
    const float d = std::hypot(x - cx, y - cy);
    return d >= inner && d <= outer;
  });
}

void fill_corner_triangle(CoverageMask& mask, uint32_t n, float leg, bool hollow, float t, bool top) {
  if (!(leg > 0)) return;
  const float fn = float(n);
  const float inner = leg - 1.4f * t;
  auto in_triangle = [fn](float x, float y, float l) { return x >= fn - l && x + y >= 2 * fn - l; };
  const float y0 = top ? 0 : fn - leg, y1 = top ? leg : fn;
  accumulate(mask, fn - leg, y0, fn, y1, [&](float x, float y) {
    const float yy = top ? fn - y : y;
    if (!in_triangle(x, yy, leg)) return false;
    return !(hollow && inner > 0 && in_triangle(x, yy, inner));
  });
}

CoverageMask render_text_mask(uint32_t n, draw::TextEngine& engine, const draw::TextStyle& style, std::string_view text,
                              float x, float y) {
  CoverageMask mask(n);
  if (n == 0) return mask;
  draw::PixelBuffer buffer(n, n);
  for (size_t i = 3; i < buffer.pixels.size(); i += 4) buffer.pixels[i] = 255;
  (void)engine.draw_text(buffer, x, y, text, style, draw::rgba(255, 255, 255));
  for (size_t i = 0; i < mask.values.size(); ++i) {
    const uint8_t* p = buffer.pixels.data() + i * 4;
    mask.values[i] = float(std::max({p[0], p[1], p[2]})) / 255.0f;
  }
  return mask;
}

CoverageMask render_label_mask(uint32_t n, draw::TextEngine& engine, std::string_view text,
                               const IconRendererSettings& settings) {
  if (n == 0) return CoverageMask(0);
  const draw::TextStyle style{.size = float(n) - 2, .weight = 300};
  const draw::TextSize size = engine.measure_text(text, style);
  const float ox = std::max((float(n) - size.width) / 2, 0.0f), oy = std::max((float(n) - size.height) / 2, 0.0f);
  CoverageMask mask = render_text_mask(n, engine, style, text, ox, oy);
  Ink ink = ink_of(mask);
  float shift_x = 0, shift_y = 0;
  for (int pass = 0; pass < 3; ++pass) {
    if (!ink.any || (std::fabs(ink.dx) <= 0.5f && std::fabs(ink.dy) <= 0.5f)) break;
    shift_x += ink.dx, shift_y += ink.dy;
    CoverageMask next = render_text_mask(n, engine, style, text, ox + shift_x, oy + shift_y);
    const Ink next_ink = ink_of(next);
    if (!(next_ink.error() < ink.error())) break;
    mask = std::move(next);
    ink = next_ink;
  }
  if (settings.size_marks) {
    const float r = std::max(0.05f * float(n), 0.6f);
    for (int i = 0; i < size_mark_count(n); ++i) fill_ring(mask, 0.5f + r + float(i) * (2 * r + 1), 0.5f + r, r, 0);
  }
  return mask;
}

CoverageMask render_punct_badge(uint32_t n, uint8_t state, float halo, const IconRendererSettings& settings) {
  CoverageMask mask(n);
  if (n == 0) return mask;
  const float g = float(n);
  const float h = std::max(settings.badge_scale, 0.0f);
  const bool english = state == kPunctEnglish;
  switch (settings.badge) {
    case PunctBadge::none: break;
    case PunctBadge::corner_triangle:
      fill_corner_triangle(mask, n, 0.34f * g * h + halo, english && !(halo > 0) && !settings.colored, 0.09f * g * h,
                           false);
      break;
    case PunctBadge::outer_ring: {
      if (halo > 0) break;
      const float m = 0.07f * g * h;
      if (!(m > 0)) break;
      accumulate(mask, 0, 0, g, g, [&](float x, float y) {
        const float d[4] = {y, g - x, g - y, x};  // top, right, bottom, left
        int nearest = 0;
        for (int e = 1; e < 4; ++e) {
          if (d[e] < d[nearest]) nearest = e;
        }
        if (d[nearest] > m) return false;
        if (!english) return true;
        const float p = nearest == 0 ? x : nearest == 1 ? g + y : nearest == 2 ? 2 * g + (g - x) : 3 * g + (g - y);
        const float frac = p / g - std::floor(p / g);
        return frac >= 0.18f && frac <= 0.82f;
      });
      break;
    }
    case PunctBadge::circle_square:
    case PunctBadge::ring_dot: {
      const float m = 0.17f * g * h;
      const float o = g - 0.04f * g - m;
      if (settings.badge == PunctBadge::circle_square) {
        if (english) {
          fill_rect(mask, o, o, halo + 0.74f * m, halo + 0.74f * m);
        } else {
          fill_ring(mask, o, o, halo + 0.92f * m, 0);
        }
      } else if (english) {
        fill_ring(mask, o, o, halo + 0.72f * m, 0);
      } else {
        fill_ring(mask, o, o, halo + m, halo > 0 ? 0 : 0.42f * m);
      }
      break;
    }
    case PunctBadge::bottom_bar: {
      const float cy = 0.89f * g, t = 0.055f * g * h;
      if (english) {
        fill_ring(mask, 0.31f * g, cy, halo + 1.35f * t, 0);
        fill_ring(mask, 0.69f * g, cy, halo + 1.35f * t, 0);
      } else {
        fill_rect(mask, 0.5f * g, cy, 0.32f * g * h + halo, t + halo);
      }
      break;
    }
  }
  return mask;
}

}  // namespace kavelune::ui
