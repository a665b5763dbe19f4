// kavelune/ui/draw/layout.h: the box tree a window builds for each frame, its measuring,
// arranging, hit regions and painting. All numbers are floats in device pixels.
//
// A frame: build the tree, `measure` it, `arrange` it at (0, 0) or wherever it goes, read
// `collect_hit_regions`, `paint_box`, drop it. Hit testing reads only the arranged rectangles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/ui/draw/pixel_buffer.h"
#include "kavelune/ui/draw/text_engine.h"

namespace kavelune::ui::draw {

struct Edges {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Edges&, const Edges&) = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct BoxGradient {
  struct Stop {
    Color color = 0;
    float pos = 0;
    friend bool operator==(const Stop&, const Stop&) = default;
  };
  std::vector<Stop> stops;
  float angle = 0;  // degrees; 0 runs left to right, 90 top to bottom
  bool radial = false;
  friend bool operator==(const BoxGradient&, const BoxGradient&) = default;
};

struct BoxImage {
  std::string path;
  std::string mode;           // "nine_slice", "tile", "center", "fit"; anything else stretches
  uint32_t slice[4] = {};     // top, right, bottom, left
  float opacity = 1;
  std::optional<Color> tint;
};

struct AccentBar {
  Color color = 0;
  float width = 0;
  float height_ratio = 0.6f;
  float offset = 0;  // from the box's left edge
};

// A picture placed relative to a box, not clipped to it.
struct ImageLayer {
  std::string path;
  std::string anchor;  // contains "left"/"right" and "top"/"bottom"; otherwise centred
  int32_t order = 0;   // negative: under the box's text and children
  float offset_x = 0, offset_y = 0;                  // device pixels
  float offset_percent_x = 0, offset_percent_y = 0;  // of the box's width and height
  float width = 0, height = 0;                       // 0 or less: the picture's natural size
  float opacity = 1;
};

struct BoxBorder {
  Color color = 0;
  float width = 0;
  friend bool operator==(const BoxBorder&, const BoxBorder&) = default;
};

struct LayoutBox {
  // Content: a box with `text` is measured from its text alone.
  std::optional<std::string> text;
  std::vector<LayoutBox> children;

  // Text style.
  std::optional<std::string> font_family;
  std::optional<float> font_size;  // absent: the engine's base size
  std::optional<int32_t> font_weight;
  Color text_color = 0;
  uint8_t text_align = 0;  // 0 start, 1 centre, other end
  std::optional<size_t> caret;  // byte offset into `text`
  float caret_width = 0;

  // Layout.
  bool vertical = false;
  float gap = 0;
  uint8_t align = 0;  // cross axis: 0 start, 1 centre, other end
  bool grow = false;
  bool stretch = false;  // in a vertical parent: as wide as its content box
  std::optional<float> width, height;
  std::optional<float> min_width;
  Edges margin, padding;

  // Decoration.
  float radius = 0;
  std::optional<Color> background;
  std::optional<BoxGradient> gradient;
  std::optional<BoxBorder> border;
  std::optional<BoxImage> image;
  std::optional<AccentBar> accent_bar;
  std::optional<Color> dot;
  std::vector<ImageLayer> layers;

  // 0 or more makes the box a hit region.
  int32_t id = -1;

  // Results.
  TextSize measured;
  Rect rect;
};

struct HitRegion {
  int32_t id = 0;
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

TextStyle text_style_of(const LayoutBox& box, const TextEngine& engine);
TextSize measure(LayoutBox& box, TextEngine& engine);
void arrange(LayoutBox& box, float x, float y);
void collect_hit_regions(const LayoutBox& box, std::vector<HitRegion>& out);
// The id of the last (innermost, topmost) region containing (x, y), or none.
std::optional<int32_t> hit_test(const std::vector<HitRegion>& regions, float x, float y);
// Pictures come from the calling thread's image cache.
void paint_box(const LayoutBox& box, PixelBuffer& buffer, TextEngine& engine);
// The first steps of paint_box: the box's background, gradient and border, nothing inside.
void paint_box_fill(const LayoutBox& box, PixelBuffer& buffer);
void draw_image_layer(PixelBuffer& buffer, const Rect& box, const ImageLayer& layer);

}  // namespace kavelune::ui::draw
