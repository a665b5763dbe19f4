// kavelune/langbar/icon_section.h: the icon memory as the text-service module reads it: a
// header with the variant table, then two pixel buffers of 32-bit straight-alpha B, G, R, A
// images. The writer fills the buffer readers are not told about, then names it active, then
// counts the publication; a reader copies the active buffer and checks the count again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/bridge/security.h"
#include "kavelune/coordinator/menu/langbar_icon.h"

namespace kavelune::langbar {

using coordinator::menu::IconVariant;
using coordinator::menu::kIconPixelAreaSize;
using coordinator::menu::kIconVariantCount;

inline constexpr uint32_t kIconSectionSize = 0x20000;
inline constexpr uint32_t kIconFormatVersion = 1;
inline constexpr uint32_t kIconTableOffset = 64;
inline constexpr uint32_t kIconPixelOffset = 512;
inline constexpr uint32_t kIconSequenceOffset = 8;
inline constexpr uint32_t kIconActiveOffset = 12;
inline constexpr std::string_view kIconMagic = "KVIC";

// "Local\KaveluneInput_IconShm_v1", then "_dev" in the development variant, then the user
// suffix the bridge pipes carry ("_" and the SID): processes of another user can run in the
// same session (run as), and a name without the user would let one of them take it first.
std::string icon_section_name(bool dev_variant, std::string_view user_suffix);
// The writer mutex: the section's name and "_writer".
std::string icon_writer_mutex_name(std::string_view section_name);

// A header read back and found sound.
struct IconHeader {
  uint32_t sequence = 0;
  uint32_t active = 0;
  std::vector<IconVariant> variants;
};

// The fixed fields (magic, version, count, buffer size, offsets), the active buffer (0 or 1)
// and every record (size from 1 to 255 pixels, the glyph bit alone above it, length size x
// size x 4, the image inside one buffer, reserved 0) checked; the error names the first fault.
// `section` is the whole mapped section.
Result<IconHeader> validate_icon_header(std::span<const uint8_t> section);

// The header of a new section: sequence 0, active buffer 0, the table.
void write_icon_header(uint8_t* view);

// What the writer remembers of its publications; never read back from the section, which
// readers could have written to.
struct IconPublication {
  uint32_t sequence = 0;
  uint32_t active = 0;
};

// Checks the images against the table (count, then each length) and writes nothing when they
// do not match; else copies them into the inactive buffer, stores the active buffer, then the
// next sequence with release order, and records both in `writer`.
Result<void> publish_icon_images(uint8_t* view, IconPublication& writer, std::span<const std::vector<uint8_t>> images);

// A reader's copy of the latest complete image set, in table order.
struct IconSnapshot {
  uint32_t sequence = 0;
  uint32_t active = 0;
  std::vector<IconVariant> variants;
  std::vector<std::vector<uint8_t>> images;
};

// Copies the active buffer between two reads of the sequence, again while a publication moved
// it (at most a few times). Fails on a header that does not validate.
Result<IconSnapshot> read_icon_images(std::span<const uint8_t> section);

}  // namespace kavelune::langbar
