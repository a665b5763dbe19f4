// libFuzzer target for the icon memory as a reader takes it: the section is shared with every
// process of the session, so any bytes can stand in it.
//
//   cmake --preset fuzz >/dev/null && cmake --build build/fuzz --target icon_section_fuzz
//   build/fuzz/kavelune/langbar/icon_section_fuzz -max_total_time=600 /tmp/icon-corpus kavelune/langbar/fuzz/icon_seeds
//
// The first byte picks the form: even, the rest is the section's start (zeros after it); odd, a
// sound section is written first and the rest are changes to it, three bytes each (a 16-bit
// offset into the header and the table, and a byte). Checked beyond "no crash": a snapshot holds
// one image per variant of the length the variant names, and a header that validates is the one
// the snapshot was read under.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/langbar/icon_section.h"

namespace {

using kavelune::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::langbar;
  if (size == 0) return 0;
  std::vector<uint8_t> section(kIconSectionSize, 0);
  if (data[0] % 2 == 0) {
    std::copy(data + 1, data + std::min<size_t>(size, section.size() + 1), section.begin());
  } else {
    write_icon_header(section.data());
    for (size_t i = 1; i + 3 <= size; i += 3) {
      const size_t at = (data[i] | size_t{data[i + 1]} << 8) % kIconPixelOffset;
      section[at] = data[i + 2];
    }
  }
  const auto header = validate_icon_header(section);
  const auto snapshot = read_icon_images(section);
  check(header.has_value() == snapshot.has_value());
  if (!snapshot) return 0;
  check(snapshot->images.size() == snapshot->variants.size());
  for (size_t i = 0; i < snapshot->images.size(); ++i) check(snapshot->images[i].size() == snapshot->variants[i].length);
  check(snapshot->variants == header->variants && snapshot->active == header->active);
  return 0;
}
