#include "kavelune/ui/draw/image_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#include <webp/decode.h>
#include <zlib.h>

namespace kavelune::ui::draw {
namespace {

enum class Format { Stb, Webp };

// The text after the last dot of the file name; none for "name", ".name" and "..".
std::optional<std::string> extension_of(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext;
}

std::optional<Format> format_of(std::string_view path) {
  const auto ext = extension_of(path);
  if (!ext) return std::nullopt;
  if (*ext == "png" || *ext == "jpg" || *ext == "jpeg" || *ext == "gif" || *ext == "bmp") {
    return Format::Stb;
  }
  if (*ext == "webp") return Format::Webp;
  return std::nullopt;
}

// The whole file, or a failure past `max_bytes`: a picture file that is larger than the
// pixels it may decode to is no theme picture. Read whole, as stb's readers expect: its PNG
// reader fails ("outofdata") when a callback returns less than a chunk it asked for.
Result<std::string> read_picture_file(const std::string& path, size_t max_bytes) {
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  if (!in) return fail("{}: cannot open", path);
  std::string bytes;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk), in.gcount() > 0) {
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
    if (bytes.size() > max_bytes || bytes.size() > size_t(INT32_MAX)) return fail("{}: file is too large", path);
  }
  if (in.bad()) return fail("{}: cannot read", path);
  return bytes;
}

// stb's RGBA pixels copied out and freed.
DecodedImage take_stb_pixels(unsigned char* data, int w, int h) {
  DecodedImage out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rgba.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  return out;
}

// A progressive JPEG is decoded once per scan over all of its coefficients: real ones have about
// ten scans, one of tens of thousands keeps the UI thread for seconds.
constexpr int kMaxJpegScans = 100;

uint32_t big_endian32(std::string_view bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// What a JPEG's markers say before stb reads them: an empty text for a file stb may judge, else
// the reason it is refused. The stb_image of the system (2.27) writes past its Huffman size
// list when the sixteen counts of a table add up to more than 256; a file of more scans than
// kMaxJpegScans costs too much to decode. stb tells formats by content, so any file beginning
// with a JPEG start marker is walked, whatever its name.
std::string jpeg_refusal(std::string_view bytes) {
  size_t at = 0;
  const auto get = [&]() -> int { return at < bytes.size() ? uint8_t(bytes[at++]) : EOF; };
  // stb takes any run of 0xFF before the start marker, as before every marker.
  if (get() != 0xFF) return {};
  int start;
  do {
    start = get();
  } while (start == 0xFF);
  if (start != 0xD8) return {};
  int scans = 0;
  for (;;) {
    int c = get();
    if (c == EOF) return {};
    if (c != 0xFF) continue;  // entropy-coded data between markers
    int marker;
    do {
      marker = get();
    } while (marker == 0xFF);
    if (marker == EOF || marker == 0xD9) return {};
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length follows
    const int high = get(), low = get();
    if (low == EOF) return {};
    long length = ((high << 8) | low) - 2;
    if (marker == 0xDA && ++scans > kMaxJpegScans) return fmt::format("JPEG of more than {} scans", kMaxJpegScans);
    if (marker != 0xC4) {
      if (length > 0) at = std::min(bytes.size(), at + static_cast<size_t>(length));
      continue;
    }
    while (length > 0) {
      if (get() == EOF) return {};  // table class and id
      int symbols = 0;
      for (int i = 0; i < 16; ++i) {
        const int count = get();
        if (count == EOF) break;  // stb reads zeros past the end of the file
        symbols += count;
      }
      if (symbols > 256) return "corrupt JPEG (a Huffman table of more than 256 codes)";
      if (at >= bytes.size()) return {};
      at = std::min(bytes.size(), at + static_cast<size_t>(symbols));
      length -= 17 + symbols;
    }
  }
}

// The bytes a PNG's image data inflates to, by its header: a filter byte and the packed pixels
// of every row, of each of the seven interlace passes for an interlaced one. 0 when the header
// cannot be read (stb then judges the file).
uint64_t png_raw_bytes(uint32_t width, uint32_t height, int bit_depth, int colour_type, bool interlaced) {
  int channels = 0;
  switch (colour_type) {
    case 0:
    case 3: channels = 1; break;
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
  }
  const auto rows = [&](uint64_t w, uint64_t h) {
    return w == 0 || h == 0 ? 0 : h * (1 + (w * channels * bit_depth + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  static constexpr int kX[] = {0, 4, 0, 2, 0, 1, 0}, kY[] = {0, 0, 4, 0, 2, 0, 1};
  static constexpr int kDx[] = {8, 8, 4, 4, 2, 2, 1}, kDy[] = {8, 8, 8, 4, 4, 2, 2};
  uint64_t total = 0;
  for (int pass = 0; pass < 7; ++pass) {
    total += rows((uint64_t(width) + kDx[pass] - 1 - kX[pass]) / kDx[pass],
                  (uint64_t(height) + kDy[pass] - 1 - kY[pass]) / kDy[pass]);
  }
  return total;
}

// stb inflates a PNG's image data whole, whatever its header says, before it looks at the size:
// a 64x64 picture whose data unpacks to gigabytes took that much memory and seconds. The data
// is inflated here first into a small buffer that keeps nothing, and refused once it passes
// twice what the header's rows take (stb accepts some data after the rows, as files in the wild
// have). Only the bound is judged; a stream zlib finds broken is left to stb.
bool png_inflates_within_its_size(std::string_view bytes) {
  size_t at = 8;  // the signature
  std::string data;
  uint64_t raw = 0;
  bool iphone = false;  // Apple's CgBI files carry raw Deflate, no zlib header
  while (at + 12 <= bytes.size()) {
    const uint32_t length = big_endian32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (length > bytes.size() - at - 12) break;
    const std::string_view chunk = bytes.substr(at + 8, length);
    at += 12 + size_t(length);
    if (type == "CgBI") iphone = true;
    if (type == "IHDR" && length >= 13) {
      raw = png_raw_bytes(big_endian32(chunk, 0), big_endian32(chunk, 4), uint8_t(chunk[8]), uint8_t(chunk[9]),
                          chunk[12] != 0);
    } else if (type == "IDAT") {
      data += chunk;
    } else if (type == "IEND") {
      break;
    }
  }
  if (raw == 0) return true;
  const size_t skip = iphone ? 0 : 2;
  if (data.size() <= skip) return true;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return true;
  z.next_in = reinterpret_cast<Bytef*>(data.data() + skip);
  z.avail_in = static_cast<uInt>(data.size() - skip);
  const uint64_t bound = 2 * raw + 4096;
  Bytef sink[65536];
  int status = Z_OK;
  while (status == Z_OK && z.total_out <= bound) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_BUF_ERROR && z.avail_out == sizeof sink) break;  // no progress: out of input
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  const bool within = z.total_out <= bound;
  inflateEnd(&z);
  return within;
}

// A file stb decodes (PNG, JPEG, GIF, BMP, told by content), named `label` in errors.
Result<DecodedImage> decode_stb_bytes(const std::string& label, std::string_view bytes, size_t max_bytes) {
  if (const std::string refusal = jpeg_refusal(bytes); !refusal.empty()) return fail("{}: {}", label, refusal);
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return fail("{}: {}", label, stbi_failure_reason());
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 4 > max_bytes) {
    return fail("{}: picture of {}x{} is too large", label, w, h);
  }
  if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)) && !png_inflates_within_its_size(bytes)) {
    return fail("{}: PNG data unpacks to more than a picture of {}x{} holds", label, w, h);
  }
  unsigned char* pixels = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
  if (pixels == nullptr) return fail("{}: {}", label, stbi_failure_reason());
  return take_stb_pixels(pixels, w, h);
}

Result<DecodedImage> decode_stb(const std::string& path, size_t max_bytes) {
  Result<std::string> bytes = read_picture_file(path, max_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_stb_bytes(path, *bytes, max_bytes);
}

Result<DecodedImage> decode_webp(const std::string& path, size_t max_bytes) {
  Result<std::string> file = read_picture_file(path, max_bytes);
  if (!file) return std::unexpected(file.error());
  const auto* bytes = reinterpret_cast<const uint8_t*>(file->data());
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes, file->size(), &w, &h)) return fail("{}: not a WebP picture", path);
  if (w <= 0 || h <= 0 || size_t(w) * size_t(h) * 4 > max_bytes) {
    return fail("{}: picture of {}x{} is too large", path, w, h);
  }
  DecodedImage out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rgba.resize(size_t(w) * size_t(h) * 4);
  if (!WebPDecodeRGBAInto(bytes, file->size(), out.rgba.data(), out.rgba.size(), w * 4)) {
    return fail("{}: WebP decoding failed", path);
  }
  return out;
}

}  // namespace

Result<DecodedImage> decode_png_bytes(std::string_view bytes, size_t max_bytes) {
  if (bytes.size() > size_t(INT32_MAX)) return fail("PNG: file is too large");
  // stb tells formats by content: only a PNG goes on.
  if (!bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return fail("PNG: not a PNG file");
  return decode_stb_bytes("PNG", bytes, max_bytes);
}

Result<DecodedImage> decode_image_file(const std::string& path, size_t max_bytes) {
  const auto format = format_of(path);
  if (!format) return fail("{}: no decoder for this file type", path);
  return *format == Format::Webp ? decode_webp(path, max_bytes) : decode_stb(path, max_bytes);
}

}  // namespace kavelune::ui::draw
