/*
 * Turns a box tree into sizes, then positions, then pixels. Measuring runs from the leaves up and
 * leaves a size in `measured`; arranging runs from the root down, hands spare space to growing
 * children and turns those sizes into `rect`. Painting and hit region collection read the finished
 * rectangles, so the order is measure, arrange, then either of them. Painting recurses parent
 * first, which puts children over their parent, and hit testing scans the collected regions
 * backwards to match. Pictures are looked up in the calling thread's image cache, and one that
 * cannot be had is left out.
 */
#include "kavelune/ui/draw/layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/image_cache.h"

namespace kavelune::ui::draw {
namespace {

// NaN needs its own case because std::clamp would hand it back unchanged.
float clamp_opacity_layout(float v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f); }

void paint_gradient(PixelBuffer& buffer, const BoxGradient& g, const Rect& r, float radius) {
  if (g.stops.empty()) return;
  // One stop has nothing to blend towards, so it becomes a plain fill and its position is ignored.
  if (g.stops.size() == 1) {
    fill_rounded_rect(buffer, r.x, r.y, r.width, r.height, g.stops[0].color, radius);
    return;
  }
  const float X = round_px(r.x), Y = round_px(r.y);
  const float W = std::max(round_px(r.width), 1), H = std::max(round_px(r.height), 1);
  const float R = std::max(round_px(radius), 0);
  std::vector<GradientStop> stops;
  float prev = 0;
  for (const BoxGradient::Stop& s : g.stops) {
    float pos = std::isnan(s.pos) ? 0 : std::clamp(s.pos, 0.0f, 1.0f);
    // A stop may not lie before the one ahead of it: positions 0.8, 0.2, 1.0 become 0.8, 0.8, 1.0.
    pos = std::max(pos, prev);
    prev = pos;
    stops.push_back({s.color, pos});
  }
  const float cx = X + W / 2, cy = Y + H / 2;
  const Path path = rounded_rect_path(X, Y, W, H, R);
  if (g.radial) {
    // The radius is half the box's diagonal, so the last position falls on the corners rather than
    // on the nearest edge.
    fill_path(buffer, path,
              RadialPaint{cx, cy, std::max(std::sqrt(W * W + H * H) / 2, 1.0f), std::move(stops)});
    return;
  }
  // Degrees to radians. An infinite or NaN angle counts as 0, left to right.
  const float a = (std::isfinite(g.angle) ? g.angle : 0) * 0.017453292f;
  const float ca = std::cos(a), sa = std::sin(a);
  // Half the length of the gradient line: the box's half extents projected on the direction, so
  // positions 0 and 1 just reach its outermost corners. A 16x4 box gives 8 at 0 degrees and 2 at
  // 90.
  const float L = (std::fabs(W * ca) + std::fabs(H * sa)) / 2;
  fill_path(buffer, path,
            LinearPaint{cx - L * ca, cy - L * sa, cx + L * ca, cy + L * sa, std::move(stops)});
}

void paint_image(PixelBuffer& buffer, const BoxImage& image, const Rect& r, float radius) {
  const int32_t w = std::max(round_px(r.width), 1), h = std::max(round_px(r.height), 1);
  // The key holds the size in whole pixels, so rectangles that round to the same size share one
  // key. An absent tint is passed as 0.
  ImageKey key{image.path, fit_mode_of(image.mode),
               {image.slice[0], image.slice[1], image.slice[2], image.slice[3]},
               static_cast<uint32_t>(w), static_cast<uint32_t>(h), image.tint.value_or(0)};
  const PixelBuffer* picture = thread_image_cache().scaled_image(key);
  if (picture == nullptr) return;
  const int32_t X = round_px(r.x), Y = round_px(r.y);
  fill_path(buffer, rounded_rect_path(X, Y, w, h, std::max(round_px(radius), 0)),
            ImagePaint{picture->pixels.data(), picture->width, picture->height, X, Y,
                       clamp_opacity_layout(image.opacity)});
}

}  // namespace

// Both `measure` and `paint_box` take their style from here, so text is drawn in the style it was
// measured in.
TextStyle text_style_of(const LayoutBox& box, const TextEngine& engine) {
  return TextStyle{box.font_family, box.font_size.value_or(engine.base_size()),
                   box.font_weight.value_or(0)};
}

// Works depth first: each child's size must be known before it is added up here. The result
// includes padding but not the box's own margin, which the parent adds. Children of a box with
// text are not measured, so they keep whatever `measured` held before.
TextSize measure(LayoutBox& box, TextEngine& engine) {
  float content_w = 0, content_h = 0;
  if (box.text) {
    const TextSize t = engine.measure_text(*box.text, text_style_of(box, engine));
    content_w = t.width;
    content_h = t.height;
  } else {
    float main = 0, cross = 0;
    for (LayoutBox& child : box.children) {
      const TextSize m = measure(child, engine);
      const Edges& mg = child.margin;
      if (box.vertical) {
        main += mg.top + mg.bottom + m.height;
        cross = std::max(cross, mg.left + mg.right + m.width);
      } else {
        main += mg.left + mg.right + m.width;
        cross = std::max(cross, mg.top + mg.bottom + m.height);
      }
    }
    // Gaps go between children only: three children 10 high with a gap of 4 make 30 + 8 = 38.
    if (box.children.size() > 1) main += static_cast<float>(box.children.size() - 1) * box.gap;
    content_w = box.vertical ? cross : main;
    content_h = box.vertical ? main : cross;
  }
  TextSize out;
  // A fixed size is the outer size and already includes the padding, which is added to content
  // sizes only.
  out.width = box.width ? *box.width : content_w + box.padding.left + box.padding.right;
  out.height = box.height ? *box.height : content_h + box.padding.top + box.padding.bottom;
  // Applied last, so the minimum also beats a fixed width: width 3 with a minimum of 9 gives 9.
  if (box.min_width) out.width = std::max(out.width, *box.min_width);
  box.measured = out;
  return out;
}

// Needs the sizes left by `measure`. Growth and stretch are written into the children's `measured`
// before the recursive call, which copies it to their `rect` and shares out their space in turn.
void arrange(LayoutBox& box, float x, float y) {
  box.rect = {x, y, box.measured.width, box.measured.height};
  const Edges& pad = box.padding;
  const float cx = x + pad.left, cy = y + pad.top;
  const float cw = box.rect.width - pad.left - pad.right;
  const float ch = box.rect.height - pad.top - pad.bottom;
  const size_t n = box.children.size();
  const float G = n > 1 ? static_cast<float>(n - 1) * box.gap : 0;
  const auto growing = std::count_if(box.children.begin(), box.children.end(),
                                     [](const LayoutBox& c) { return c.grow; });
  if (box.vertical) {
    if (growing > 0) {
      float used = G;
      for (const LayoutBox& c : box.children) used += c.margin.top + c.margin.bottom + c.measured.height;
      // Spare height is split evenly among the growing children. In a box 50 high, children and
      // gaps that use 38 leave 12, so a single growing child of 10 becomes 22. When the children
      // overflow the share is 0; nothing shrinks.
      const float share = std::max(ch - used, 0.0f) / static_cast<float>(growing);
      for (LayoutBox& c : box.children) {
        if (c.grow) c.measured.height += share;
      }
    }
    for (LayoutBox& c : box.children) {
      // Stretching only widens. A content width of 30 and margins of 1 and 2 give 27, but a child
      // already wider than that keeps its width.
      if (c.stretch) c.measured.width = std::max(c.measured.width, cw - c.margin.left - c.margin.right);
    }
    float t = cy;
    for (LayoutBox& c : box.children) {
      const float outer = c.margin.left + c.margin.right + c.measured.width;
      // The outer width, margins included, is what gets aligned. A child wider than the content
      // box starts left of it when centred or aligned to the end.
      const float left = box.align == 0 ? cx : box.align == 1 ? cx + (cw - outer) / 2 : cx + cw - outer;
      arrange(c, left + c.margin.left, t + c.margin.top);
      t += c.margin.top + c.margin.bottom + c.measured.height + box.gap;
    }
  } else {
    if (growing > 0) {
      float used = G;
      for (const LayoutBox& c : box.children) used += c.margin.left + c.margin.right + c.measured.width;
      const float share = std::max(cw - used, 0.0f) / static_cast<float>(growing);
      for (LayoutBox& c : box.children) {
        if (c.grow) c.measured.width += share;
      }
    }
    // A row mirrors the column with the axes swapped, except that `stretch` has no effect here.
    float s = cx;
    for (LayoutBox& c : box.children) {
      const float outer = c.margin.top + c.margin.bottom + c.measured.height;
      const float top = box.align == 0 ? cy : box.align == 1 ? cy + (ch - outer) / 2 : cy + ch - outer;
      arrange(c, s + c.margin.left, top + c.margin.top);
      s += c.margin.left + c.margin.right + c.measured.width + box.gap;
    }
  }
}

// A parent is added before its children and siblings follow in paint order, which is what lets
// `hit_test` search from the back. A box without an id is skipped, but its children are still
// visited.
void collect_hit_regions(const LayoutBox& box, std::vector<HitRegion>& out) {
  if (box.id >= 0) out.push_back({box.id, box.rect.x, box.rect.y, box.rect.width, box.rect.height});
  for (const LayoutBox& c : box.children) collect_hit_regions(c, out);
}

std::optional<int32_t> hit_test(const std::vector<HitRegion>& regions, float x, float y) {
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    // Left and top edges are inside, right and bottom edges outside, so two boxes that touch never
    // both claim the shared edge.
    if (x >= it->x && y >= it->y && x < it->x + it->width && y < it->y + it->height) return it->id;
  }
  return std::nullopt;
}

void draw_image_layer(PixelBuffer& buffer, const Rect& box, const ImageLayer& layer) {
  uint32_t w = 0, h = 0;
  if (layer.width > 0 && layer.height > 0) {
    w = static_cast<uint32_t>(std::max(round_px(layer.width), 1));
    h = static_cast<uint32_t>(std::max(round_px(layer.height), 1));
  } else {
    // Unless both sizes are above 0, both come from the picture: a width of 50 with a height of 0
    // does not keep the 50.
    const DecodedImage* natural = thread_image_cache().decoded_image(layer.path);
    if (natural == nullptr) return;
    w = natural->width;
    h = natural->height;
  }
  const auto has = [&](std::string_view word) {
    return layer.anchor.find(word) != std::string::npos;
  };
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // The words are searched for anywhere in the anchor. If it holds both, "left" wins over "right"
  // and "top" over "bottom".
  const float ax = has("left")    ? box.x
                   : has("right") ? box.x + box.width - fw
                                  : box.x + (box.width - fw) / 2;
  const float ay = has("top")      ? box.y
                   : has("bottom") ? box.y + box.height - fh
                                   : box.y + (box.height - fh) / 2;
  // Rounded once, after all parts are added. With a box 200 wide at x 0, a picture 50 wide, anchor
  // "right" and -10 percent, this is 150 - 20 = 130.
  const int32_t X = round_px(ax + layer.offset_x + box.width * layer.offset_percent_x / 100);
  const int32_t Y = round_px(ay + layer.offset_y + box.height * layer.offset_percent_y / 100);
  const PixelBuffer* picture =
      thread_image_cache().scaled_image(ImageKey{layer.path, FitMode::Stretch, {}, w, h, 0});
  if (picture == nullptr) return;
  Path rect;
  rect.add_rect(static_cast<float>(X), static_cast<float>(Y), fw, fh);
  fill_path(buffer, rect,
            ImagePaint{picture->pixels.data(), picture->width, picture->height, X, Y,
                       clamp_opacity_layout(layer.opacity)});
}

void paint_box_fill(const LayoutBox& box, PixelBuffer& buffer) {
  const Rect& r = box.rect;
  if (box.background) fill_rounded_rect(buffer, r.x, r.y, r.width, r.height, *box.background, box.radius);
  if (box.gradient) paint_gradient(buffer, *box.gradient, r, box.radius);
  if (box.border) {
    fill_border(buffer, r.x, r.y, r.width, r.height, box.border->color, box.radius, box.border->width);
  }
}

void paint_box(const LayoutBox& box, PixelBuffer& buffer, TextEngine& engine) {
  const Rect& r = box.rect;
  paint_box_fill(box, buffer);
  if (box.image) paint_image(buffer, *box.image, r, box.radius);
  if (box.accent_bar) {
    const AccentBar& bar = *box.accent_bar;
    // At least 2 pixels high, so the bar stays visible on a very low box.
    const float H = std::max(r.height * bar.height_ratio, 2.0f);
    fill_rounded_rect(buffer, r.x + bar.offset, r.y + (r.height - H) / 2, bar.width, H, bar.color,
                      bar.width / 2);
  }
  if (box.dot) {
    fill_circle(buffer, r.x + r.width / 2, r.y + r.height / 2, std::min(r.width, r.height) / 2, *box.dot);
  }
  for (const ImageLayer& layer : box.layers) {
    // Only the sign of `order` counts. Layers on the same side of the text are drawn in list
    // order, so -1 and -5 are not sorted.
    if (layer.order < 0) draw_image_layer(buffer, r, layer);
  }
  if (box.text) {
    const TextStyle style = text_style_of(box, engine);
    const TextSize t = engine.measure_text(*box.text, style);
    const Edges& pad = box.padding;
    float L = r.x + pad.left;
    if (box.text_align == 1) {
      L += (r.width - pad.left - pad.right - t.width) / 2;
    } else if (box.text_align != 0) {
      L += r.width - pad.left - pad.right - t.width;
    }
    // Text too wide for the box would start left of it when centred or aligned to the end. It is
    // held at the box's edge and runs over on the other side instead.
    L = std::max(L, r.x);
    const float T = std::max(r.y + pad.top + (r.height - pad.top - pad.bottom - t.height) / 2, r.y);
    (void)engine.draw_text(buffer, L, T, *box.text, style, box.text_color);
    if (box.caret) {
      // An offset past the end puts the caret after the last character. Its position is the width
      // of the text before it.
      const size_t c = std::min(*box.caret, box.text->size());
      const float p = c == 0 ? 0 : engine.measure_text(std::string_view(*box.text).substr(0, c), style).width;
      fill_rounded_rect(buffer, L + p, T, box.caret_width, t.height, box.text_color, 0);
    }
  }
  for (const LayoutBox& child : box.children) paint_box(child, buffer, engine);
  for (const ImageLayer& layer : box.layers) {
    if (layer.order >= 0) draw_image_layer(buffer, r, layer);
  }
}

}  // namespace kavelune::ui::draw
