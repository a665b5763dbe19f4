// kavelune/ui/toolbar_icons.h: the toolbar's five built-in icons, SVG documents of our own drawn
// through the canvas and tinted.
#pragma once

#include <cstdint>

#include "kavelune/ui/draw/pixel_buffer.h"

namespace kavelune::ui {

enum class ToolbarIcon : uint8_t { settings, punct_english, punct_chinese, full_width, half_width };

// The icon's SVG document (its own view box; white shapes).
const char* toolbar_icon_svg(ToolbarIcon icon);
// Draws the icon as a size x size square with its top-left at (x, y), in `color`.
void draw_toolbar_icon(draw::PixelBuffer& buffer, ToolbarIcon icon, float x, float y, float size, draw::Color color);

}  // namespace kavelune::ui
