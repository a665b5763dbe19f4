// Theme pictures judged by what they decode to and what decoding them costs, before they are
// decoded, and read whole from their files.
#include "kavelune/ui/draw/image_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <span>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/test_zlib.h"
#include "kavelune/base/utf8.h"

namespace kavelune::ui::draw {
namespace {

constexpr size_t kLimit = 16u << 20;

void put32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

std::string png_chunk(std::string_view type, std::string_view data) {
  std::string chunk;
  put32(chunk, static_cast<uint32_t>(data.size()));
  chunk += type;
  chunk += data;
  const uint32_t crc =
      static_cast<uint32_t>(crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4),
                                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  put32(chunk, crc);
  return chunk;
}

// An 8-bit RGBA PNG of `w` x `h` whose image data is `raw` (filter bytes and pixels, as a writer
// gives them, or anything else), zlib-wrapped, in IDAT chunks of `idat_bytes` each.
std::string png_of(uint32_t w, uint32_t h, bool interlaced, std::string_view raw, size_t idat_bytes = 1u << 20) {
  std::string ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr += std::string{8, 6, 0, 0, static_cast<char>(interlaced)};
  std::string zlib = "\x78\x9c" + kavelune::testing::zlib_compress(raw, kavelune::testing::ZlibWrapping::raw, 1);
  put32(zlib,
        static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(raw.data()), static_cast<uInt>(raw.size()))));
  std::string out("\x89PNG\r\n\x1a\n", 8);
  out += png_chunk("IHDR", ihdr);
  for (size_t at = 0; at < zlib.size(); at += idat_bytes)
    out += png_chunk("IDAT", std::string_view(zlib).substr(at, idat_bytes));
  return out + png_chunk("IEND", "");
}

// The rows of a picture whose pixel (x, y) is (x, y, x ^ y, 255), each after filter byte 0: the
// whole picture, or one interlace pass after another.
std::string raw_rows(uint32_t w, uint32_t h, bool interlaced) {
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  static constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  static constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::string raw;
  for (const Pass& p : interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole)) {
    if (p.x >= w || p.y >= h) continue;
    for (uint32_t y = p.y; y < h; y += p.dy) {
      raw.push_back(0);
      for (uint32_t x = p.x; x < w; x += p.dx) raw += {char(x * 7), char(y * 5), char(x ^ y), char(255)};
    }
  }
  return raw;
}

std::string write(const kavelune::testing::TempDir& dir, const std::string& name, std::string_view bytes) {
  std::ofstream(dir / name, std::ios::binary) << bytes;
  return path_to_utf8(dir / name);
}

// A PNG is judged by what its data inflates to: its rows, some data after them (files in the
// wild carry it), and nothing that unpacks to far more than its header's rows. Large data chunks
// read whole from the file.
TEST(ImageDecode, PngDataIsBoundedByItsHeader) {
  kavelune::testing::TempDir dir;
  struct Case {
    const char* what;
    uint32_t w, h;
    bool interlaced;
    size_t extra;  // zero bytes after the rows
    size_t idat_bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"plain", 64, 64, false, 0, 1u << 20, true},
      {"interlaced", 37, 29, true, 0, 1u << 20, true},
      {"data chunks past 8 KiB", 300, 300, false, 0, 40'000, true},
      {"a little data after the rows", 64, 64, false, 1000, 1u << 20, true},
      {"64x64 unpacking to 32 MiB", 64, 64, false, 32u << 20, 1u << 20, false},
      {"interlaced, unpacking to 4 MiB", 37, 29, true, 4u << 20, 1u << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string rows = raw_rows(c.w, c.h, c.interlaced);
    const std::string png = png_of(c.w, c.h, c.interlaced, rows + std::string(c.extra, '\0'), c.idat_bytes);
    const std::string path = write(dir, "p.png", png);
    for (Result<DecodedImage> got : {decode_image_file(path, kLimit), decode_png_bytes(png, kLimit)}) {
      if (!c.decodes) {
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().message.find("PNG data unpacks to more than a picture of"), std::string::npos)
            << got.error().message;
        continue;
      }
      ASSERT_TRUE(got) << got.error().message;
      ASSERT_EQ(got->width, c.w);
      ASSERT_EQ(got->height, c.h);
      std::string pixels = raw_rows(c.w, c.h, false);
      for (uint32_t y = c.h; y-- > 0;) pixels.erase(size_t(y) * (1 + 4 * c.w), 1);  // the filter bytes
      EXPECT_TRUE(std::string(got->rgba.begin(), got->rgba.end()) == pixels);
    }
  }
}

// A progressive JPEG is decoded once per scan: one of more scans than any real picture has is
// refused before stb reads it, one at the bound is left to stb.
TEST(ImageDecode, JpegOfTooManyScansIsRefused) {
  kavelune::testing::TempDir dir;
  const auto jpeg = [](int scans) {
    std::string bytes("\xFF\xD8", 2);
    // A progressive frame header of 8x8, one component; each scan a header and a byte of data.
    bytes += std::string("\xFF\xC2\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
    for (int i = 0; i < scans; ++i) bytes += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00\x2A", 11);
    return bytes + "\xFF\xD9";
  };
  Result<DecodedImage> many = decode_image_file(write(dir, "many.jpg", jpeg(101)), kLimit);
  ASSERT_FALSE(many);
  EXPECT_NE(many.error().message.find("JPEG of more than 100 scans"), std::string::npos) << many.error().message;
  Result<DecodedImage> at_bound = decode_image_file(write(dir, "bound.jpg", jpeg(100)), kLimit);
  if (!at_bound) {
    EXPECT_EQ(at_bound.error().message.find("scans"), std::string::npos) << at_bound.error().message;
  }
  // Told by content, whatever the name.
  EXPECT_FALSE(decode_image_file(write(dir, "named.png", jpeg(101)), kLimit));
}

}  // namespace
}  // namespace kavelune::ui::draw
