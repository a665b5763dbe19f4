// kavelune/ui/draw/fake_text.h: a text backend with fixed metrics, the same on every build, for
// tests that need exact layout numbers.
//
// Every code point below U+0080 advances 0.5 x size, every other one 1 x size (size rounded to
// a whole pixel, at least 1); the line is 1.25 x size high. Drawing fills, for each character that
// is not a space, the cell of its advance minus one pixel on each side and the middle
// size x 0.8 rows, merged like real glyphs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "kavelune/ui/draw/text_engine.h"

namespace kavelune::ui::draw {

struct FakeTextCounters {
  size_t measures = 0;  // calls that reached the backend (cache misses)
  size_t draws = 0;
};

// `counters`, when given, counts the calls and must outlive the backend.
std::unique_ptr<TextBackend> make_fake_text_backend(FakeTextCounters* counters = nullptr);
TextSize fake_text_size(std::string_view text, float size);

}  // namespace kavelune::ui::draw
