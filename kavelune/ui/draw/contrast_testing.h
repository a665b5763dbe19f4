// kavelune/ui/draw/contrast_testing.h: WCAG's contrast ratio, over colours and over drawn
// pixels, for the tests that hold what a window shows to it (the service's themes and the
// toolkit's palette); not part of the library.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui::draw::testing {

inline double channel_luminance(uint8_t v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance of the colour's red, green and blue (alpha is not looked at).
inline double luminance(Color c) {
  return 0.2126 * channel_luminance(red_of(c)) + 0.7152 * channel_luminance(green_of(c)) +
         0.0722 * channel_luminance(blue_of(c));
}

inline double contrast(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` laid over an opaque `under` with its own alpha.
inline Color over(Color top, Color under) {
  const uint32_t a = alpha_of(top);
  auto mix = [&](uint8_t t, uint8_t u) { return uint8_t((t * a + u * (255 - a) + 127) / 255); };
  return rgba(mix(red_of(top), red_of(under)), mix(green_of(top), green_of(under)), mix(blue_of(top), blue_of(under)));
}

// The straight colour of a premultiplied B, G, R, A pixel laid over `under`.
inline Color pixel_over(const uint8_t* bgra, Color under) {
  const uint32_t a = bgra[3];
  auto mix = [&](uint8_t premultiplied, uint8_t u) { return uint8_t(std::min<uint32_t>(255, premultiplied + (u * (255 - a) + 127) / 255)); };
  return rgba(mix(bgra[2], red_of(under)), mix(bgra[1], green_of(under)), mix(bgra[0], blue_of(under)));
}

struct PixelRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// The colour most pixels of `box` show over `desktop`: what the marks in it are drawn on.
inline Color page_colour(const PixelBuffer& picture, PixelRect box, Color desktop) {
  struct Count {
    Color c;
    int n;
  };
  std::vector<Count> counts;
  for (int32_t y = std::max(0, box.y); y < std::min<int32_t>(int32_t(picture.height), box.y + box.h); ++y) {
    for (int32_t x = std::max(0, box.x); x < std::min<int32_t>(int32_t(picture.width), box.x + box.w); ++x) {
      const Color c = pixel_over(picture.at(uint32_t(x), uint32_t(y)), desktop);
      auto it = std::find_if(counts.begin(), counts.end(), [&](const Count& k) { return k.c == c; });
      if (it == counts.end()) counts.push_back({c, 1});
      else ++it->n;
    }
  }
  if (counts.empty()) return desktop;
  return std::max_element(counts.begin(), counts.end(), [](const Count& a, const Count& b) { return a.n < b.n; })->c;
}

// The bounding box, within `box`, of the pixels that stand out from the page at 1.5:1 or more:
// how big a mark looks. Zero sides when none does.
inline PixelRect ink_extent(const PixelBuffer& picture, PixelRect box, Color desktop) {
  const Color page = page_colour(picture, box, desktop);
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int32_t y = std::max(0, box.y); y < std::min<int32_t>(int32_t(picture.height), box.y + box.h); ++y) {
    for (int32_t x = std::max(0, box.x); x < std::min<int32_t>(int32_t(picture.width), box.x + box.w); ++x) {
      if (contrast(pixel_over(picture.at(uint32_t(x), uint32_t(y)), desktop), page) < 1.5) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  if (x1 < x0) return {box.x, box.y, 0, 0};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// What a text run reaches on the screen: the pixels of `box` in `picture` laid over `desktop`,
// the background being the colour the run's pixels are most often (its page), the ink the
// strongest strokes against that background. Thin strokes that anti-aliasing has thinned
// count as drawn, not as their theme colour. None when the box holds no pixel apart from the
// background.
struct DrawnContrast {
  double ratio = 0;
  Color ink = 0, page = 0;
};

inline std::optional<DrawnContrast> drawn_contrast(const PixelBuffer& picture, PixelRect box, Color desktop) {
  const int32_t x0 = std::max(0, box.x), y0 = std::max(0, box.y);
  const int32_t x1 = std::min<int32_t>(int32_t(picture.width), box.x + box.w);
  const int32_t y1 = std::min<int32_t>(int32_t(picture.height), box.y + box.h);
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  const Color page = page_colour(picture, box, desktop);
  std::vector<Color> seen;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) seen.push_back(pixel_over(picture.at(uint32_t(x), uint32_t(y)), desktop));
  }
  std::vector<std::pair<double, Color>> strokes;
  for (Color c : seen) {
    if (c != page) strokes.emplace_back(contrast(c, page), c);
  }
  if (strokes.empty()) return std::nullopt;
  // The ink: the third strongest stroke pixel, so one stray pixel does not make a run.
  std::sort(strokes.begin(), strokes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const auto& [ratio, ink] = strokes[std::min<size_t>(strokes.size(), 3) - 1];
  return DrawnContrast{ratio, ink, page};
}

}  // namespace kavelune::ui::draw::testing
