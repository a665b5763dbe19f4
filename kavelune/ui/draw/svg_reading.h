// kavelune/ui/draw/svg_reading.h: what reading an SVG document with nanosvg's parser costs,
// told from its text before the parser sees it. The parser's time is linear in the text (the tags
// of the elements it reads cost it far more than text it only passes: comments, text between
// tags, the tags of elements it leaves out, such as editors' metadata and embedded pictures) but for
// a few constructs whose count it multiplies: the stops of one gradient (each is sorted in by a
// shift of those before), gradient references (each looks the gradient up by id through every
// gradient, along a chain of up to 33 references), class references (each compares every CSS
// class) and CSS selectors (each copies its rule, and measures the rest of the style text). Not
// part of the module's interface: svg_render.cpp and its tests read it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kavelune::ui::draw {

struct SvgReading {
  // The parser's time, in units of about a nanosecond of a current desktop core.
  double work = 0;
  // What the parser allocates besides the document's own copy, in bytes.
  double memory = 0;
  // Why the parser must not see the document at all, whatever the limits: it would read through
  // a null pointer or recurse without end.
  std::optional<std::string> unreadable;
  // The largest number of stops one gradient gathers, and the gradients.
  uint64_t most_stops = 0, gradients = 0;
};

// The document up to its first NUL, read as the parser splits it: at "<" and ">" with no regard
// to quotes, the tag's name up to the first blank, its attributes as name="value" or name='value'.
// The reading stops as soon as the work passes `enough` (the document is refused then whatever
// follows), so that a long document costs little to refuse.
SvgReading svg_reading(std::string_view document, double enough = std::numeric_limits<double>::infinity());

}  // namespace kavelune::ui::draw
