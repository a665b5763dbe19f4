// kavelune/ui/langbar_icon.h: the grey-scale building blocks of the language-bar icon: the mode
// label as a coverage mask centred by its inked pixels, the punctuation badge in five styles,
// and the shapes they are made of. The icon publisher colours and composes them; it calls these
// from its own thread with a text engine of its own.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kavelune/ui/draw/text_engine.h"

namespace kavelune::ui {

// n x n coverage values from 0 to 1, row-major from the top. Size 0 is empty and stays so.
struct CoverageMask {
  uint32_t size = 0;
  std::vector<float> values;
  explicit CoverageMask(uint32_t n = 0) : size(n), values(size_t{n} * n, 0.0f) {}
  float at(uint32_t x, uint32_t y) const { return values[size_t{y} * size + x]; }
};

enum class PunctBadge : uint8_t { none = 0, corner_triangle = 1, outer_ring = 2, circle_square = 3, ring_dot = 4, bottom_bar = 5 };

// What the publisher sets from the `ui.langbar` settings.
struct IconRendererSettings {
  PunctBadge badge = PunctBadge::none;
  float badge_scale = 1;  // below 0 counts as 0
  bool colored = false;
  bool size_marks = false;
};

inline constexpr uint8_t kPunctChinese = 1, kPunctEnglish = 2;

// The text drawn white on black with its top-left at (x, y); coverage is the brightest channel.
CoverageMask render_text_mask(uint32_t n, draw::TextEngine& engine, const draw::TextStyle& style, std::string_view text,
                              float x, float y);
// The label at size n - 2, weight 300, moved until its ink is centred (at most three
// corrections), with the size marks when they are on.
CoverageMask render_label_mask(uint32_t n, draw::TextEngine& engine, std::string_view text,
                               const IconRendererSettings& settings);
CoverageMask render_punct_badge(uint32_t n, uint8_t punct_state, float halo, const IconRendererSettings& settings);

// The right-angled triangle in the bottom-right corner (top-right with `top`) with legs `leg`;
// hollow leaves a band of about `thickness` along its long side.
void fill_corner_triangle(CoverageMask& mask, uint32_t n, float leg, bool hollow, float thickness, bool top);
void fill_rect(CoverageMask& mask, float cx, float cy, float half_width, float half_height);
// Samples between the two radii; an inner radius of 0 gives a disc.
void fill_ring(CoverageMask& mask, float cx, float cy, float outer, float inner);

}  // namespace kavelune::ui
