/*
 * Turns an icon value into an SVG document, rasterises it to a square alpha mask and blends that
 * mask into the target buffer in the caller's colour. The gear's outline is computed as text on
 * first use; the other documents are literals. Masks are kept per thread, keyed by icon and pixel
 * side, so a repeated draw at the same size pays only for the blend.
 */
#include "kavelune/ui/toolbar_icons.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "kavelune/base/thread_object.h"
#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/svg_render.h"

namespace kavelune::ui {

namespace {

// A gear of eight teeth around a round hole, in the box 0 -30 1084 1084 (centre 542, 512).
std::string gear_svg() {
  constexpr double kPi = 3.14159265358979323846;
  const double cx = 542, cy = 512, outer = 470, inner = 372, hole = 150;
  std::string d;
  for (int i = 0; i < 8; ++i) {
    // Tooth i is centred at i * 45 degrees. Its points climb from the inner to the outer radius
    // and back: tooth 0 goes through -0.30, -0.22, 0.22 and 0.30 rad.
    const double a = i * kPi / 4;
    const double half_tooth = 0.22;
    const double points[4][2] = {{a - half_tooth - 0.08, inner}, {a - half_tooth, outer}, {a + half_tooth, outer},
                                 {a + half_tooth + 0.08, inner}};
    for (int k = 0; k < 4; ++k) {
      const double r = points[k][1], t = points[k][0];
      // Only the very first point moves the pen; the lines from then on join all teeth into one
      // outline.
      d += fmt::format("{}{:.1f} {:.1f} ", i == 0 && k == 0 ? "M" : "L", cx + r * std::cos(t), cy + r * std::sin(t));
    }
  }
  d += "Z";
  // The hole is two half circles, since an SVG arc whose ends coincide draws nothing; evenodd then
  // leaves its inside unfilled.
  return fmt::format(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 -30 1084 1084"><path fill="#fff" fill-rule="evenodd" d="{} M{} {} m-{} 0 a{} {} 0 1 0 {} 0 a{} {} 0 1 0 -{} 0 Z"/></svg>)",
      d, cx, cy, hole, hole, hole, 2 * hole, hole, hole, 2 * hole);
}

}  // namespace

const char* toolbar_icon_svg(ToolbarIcon icon) {
  // A static, so the pointer returned for the gear stays valid after the call.
  static const std::string gear = gear_svg();
  switch (icon) {
    case ToolbarIcon::settings: return gear.c_str();
    case ToolbarIcon::punct_english:
      // A full stop and a slanted stroke.
      return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 -105 1024 1024"><rect fill="#fff" x="170" y="600" width="190" height="190"/><path fill="#fff" d="M640 40 L790 40 L540 860 L390 860 Z"/></svg>)";
    case ToolbarIcon::punct_chinese:
      // An ideographic full stop (a ring) and a curved comma.
      return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 -70 1024 1024"><circle cx="300" cy="640" r="140" fill="none" stroke="#fff" stroke-width="70"/><circle fill="#fff" cx="720" cy="600" r="120"/><path fill="#fff" d="M812 660 C 820 780 760 870 640 930 C 700 860 720 800 700 720 Z"/></svg>)";
    case ToolbarIcon::full_width:
      return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1024 1024"><circle fill="#fff" cx="512" cy="512" r="480"/></svg>)";
    case ToolbarIcon::half_width:
      // A crescent: a disc with an offset disc taken out.
      return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1024 1024"><path fill="#fff" d="M560 64 A448 448 0 1 0 960 660 A380 380 0 1 1 560 64 Z"/></svg>)";
  }
  return "";
}

void draw_toolbar_icon(draw::PixelBuffer& buffer, ToolbarIcon icon, float x, float y, float size, draw::Color color) {
  // A size below half a pixel rounds to 0 and draws nothing; 512 bounds the mask's memory.
  const uint32_t side = uint32_t(std::lround(std::clamp(size, 0.0f, 512.0f)));
  if (side == 0) return;
  // Rendered once per icon and size on this thread; the tint is applied as a mask.
  struct Masks : std::map<std::pair<int, uint32_t>, std::vector<uint8_t>> {};
  Masks& masks = thread_object<Masks>();
  auto key = std::pair{int(icon), side};
  auto it = masks.find(key);
  if (it == masks.end()) {
    // Cleared before the insert, so the iterator used below is never invalidated; the cache holds
    // at most 65 masks.
    if (masks.size() > 64) masks.clear();
    std::vector<uint8_t> mask(size_t{side} * side, 0);
    if (auto picture = draw::render_svg(toolbar_icon_svg(icon), side, side)) {
      // Keeps the alpha byte of each four-byte pixel; the second bound covers a picture smaller
      // than the mask.
      for (size_t i = 0; i < mask.size() && i * 4 + 3 < picture->pixels.size(); ++i) mask[i] = picture->pixels[i * 4 + 3];
    }
    it = masks.emplace(key, std::move(mask)).first;
  }
  draw::blend_mask(buffer, it->second.data(), side, side, draw::round_px(x), draw::round_px(y), color);
}

}  // namespace kavelune::ui
