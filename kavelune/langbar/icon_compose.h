// kavelune/langbar/icon_compose.h: one icon image from its coverage layers: the label, the
// punctuation badge and the knockout that keeps the label off it, the full-width triangle and
// the demonstration's running dash; and the fourteen images of a status.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kavelune/coordinator/menu/langbar_icon.h"
#include "kavelune/ui/langbar_icon.h"

namespace kavelune::langbar {

using coordinator::menu::IconRgb;
using coordinator::menu::IconSettings;
using ui::CoverageMask;

// The layers of one size; a mask of size 0 counts as no coverage anywhere.
struct IconLayers {
  CoverageMask label, badge, knockout, full_width, ring;
};

// The colours of one image: the glyph's grey (0 in the dark variants, 255 in the light ones)
// and the colours of the badge and the triangle.
struct IconInk {
  uint8_t glyph = 0;
  IconRgb badge, full_width;
  float badge_alpha = 1;  // clamped to 0..1 here
};

// n x n x 4 bytes, B, G, R, A with straight alpha, rows from the top. A pixel no layer covers
// is all zero.
std::vector<uint8_t> composite_icon(uint32_t n, const IconLayers& layers, const IconInk& ink);

// The dash of the demonstration around the border, at `frame` of 40.
CoverageMask demo_ring_mask(uint32_t n, uint32_t frame);

// What an image set is drawn for; two equal keys draw the same set.
struct IconKey {
  std::string label;
  bool full_width = false;
  uint8_t punct = 0;  // coordinator::menu::punct_kind_of
  uint32_t frame = 0;
  friend bool operator==(const IconKey&, const IconKey&) = default;
};

// The layers of size n (shared by its dark and light variants).
IconLayers icon_layers(ui::draw::TextEngine& engine, uint32_t n, const IconKey& key, const IconSettings& settings);
// The images of every variant of the table, in table order.
std::vector<std::vector<uint8_t>> render_icon_set(ui::draw::TextEngine& engine, const IconKey& key,
                                                  const IconSettings& settings);

}  // namespace kavelune::langbar
