// libFuzzer target for SVG icons (nanosvg's parser, the paths filled by our canvas), as a
// downloaded theme ships them.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target svg_render_fuzz
//   build/fuzz/kavelune/ui/draw/svg_render_fuzz -max_total_time=600 -timeout=10 /tmp/svg-corpus kavelune/ui/draw/fuzz/svg_seeds
//
// The first byte picks the size: 1 to 64 pixels a side, times 1, 4, 16 or 64 by its top two bits
// (up to 4096, past the largest theme picture, so that the bound on painted pixels is reached);
// the rest is the document. Checked beyond "no crash": a picture has the size asked for, and none
// takes long (the time-out: the work of one document is bounded, so a slow one is a finding).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kavelune/ui/draw/svg_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t scale = 1u << (2 * (data[0] >> 6));
  const uint32_t width = (1 + data[0] % 64) * scale;
  const uint32_t height = (1 + (data[0] / 4) % 16) * scale;
  const auto picture =
      kavelune::ui::draw::render_svg(std::string(reinterpret_cast<const char*>(data + 1), size - 1), width, height);
  if (picture && (picture->width != width || picture->height != height ||
                  picture->pixels.size() != size_t{width} * height * 4)) {
    std::abort();
  }
  return 0;
}
