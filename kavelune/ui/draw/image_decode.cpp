#include "kavelune/ui/draw/image_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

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

// The file is read through stb's callbacks in 8 KiB steps.
struct FileReader {
  std::ifstream in;
  static int read(void* user, char* data, int size) {
    auto* r = static_cast<FileReader*>(user);
    r->in.read(data, std::min(size, 8192));
    return static_cast<int>(r->in.gcount());
  }
  static void skip(void* user, int n) {
    auto* r = static_cast<FileReader*>(user);
    r->in.clear();
    r->in.seekg(n, std::ios::cur);
  }
  static int eof(void* user) { return static_cast<FileReader*>(user)->in.peek() == EOF; }
};

// stb's RGBA pixels copied out and freed.
DecodedImage take_stb_pixels(unsigned char* data, int w, int h) {
  DecodedImage out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rgba.assign(data, data + size_t(w) * size_t(h) * 4);
  stbi_image_free(data);
  return out;
}

// The stb_image of the system (2.27) writes past its Huffman size list when the sixteen counts of
// a JPEG table add up to more than 256. Such a file is refused before stb reads it: false for it,
// true for every other file (stb judges the rest). stb tells formats by content, so any file
// beginning with a JPEG start marker is walked, whatever its name.
bool jpeg_huffman_tables_fit(std::istream& in) {
  // stb takes any run of 0xFF before the start marker, as before every marker.
  if (in.get() != 0xFF) return true;
  int start;
  do {
    start = in.get();
  } while (start == 0xFF);
  if (start != 0xD8) return true;
  for (;;) {
    int c = in.get();
    if (c == EOF) return true;
    if (c != 0xFF) continue;  // entropy-coded data between markers
    int marker;
    do {
      marker = in.get();
    } while (marker == 0xFF);
    if (marker == EOF || marker == 0xD9) return true;
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length follows
    const int high = in.get(), low = in.get();
    if (low == EOF) return true;
    long length = ((high << 8) | low) - 2;
    if (marker != 0xC4) {
      if (length > 0) in.ignore(length);
      continue;
    }
    while (length > 0) {
      if (in.get() == EOF) return true;  // table class and id
      int symbols = 0;
      for (int i = 0; i < 16; ++i) {
        const int count = in.get();
        if (count == EOF) break;  // stb reads zeros past the end of the file
        symbols += count;
      }
      if (symbols > 256) return false;
      if (!in) return true;
      in.ignore(symbols);
      length -= 17 + symbols;
    }
  }
}

Result<DecodedImage> decode_stb(const std::string& path, size_t max_bytes) {
  const stbi_io_callbacks io{&FileReader::read, &FileReader::skip, &FileReader::eof};
  FileReader reader{std::ifstream(path_from_utf8(path), std::ios::binary)};
  if (!reader.in) return fail("{}: cannot open", path);
  if (!jpeg_huffman_tables_fit(reader.in)) return fail("{}: corrupt JPEG (a Huffman table of more than 256 codes)", path);
  reader.in.clear();
  reader.in.seekg(0);
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_callbacks(&io, &reader, &w, &h, &comp)) {
    return fail("{}: {}", path, stbi_failure_reason());
  }
  if (w <= 0 || h <= 0 || size_t(w) * size_t(h) * 4 > max_bytes) {
    return fail("{}: picture of {}x{} is too large", path, w, h);
  }
  reader.in.clear();
  reader.in.seekg(0);
  unsigned char* data = stbi_load_from_callbacks(&io, &reader, &w, &h, &comp, 4);
  if (data == nullptr) return fail("{}: {}", path, stbi_failure_reason());
  return take_stb_pixels(data, w, h);
}

Result<DecodedImage> decode_webp(const std::string& path, size_t max_bytes) {
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  if (!in) return fail("{}: cannot open", path);
  std::vector<uint8_t> bytes;
  char chunk[8192];
  while (in.read(chunk, sizeof chunk), in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > max_bytes) return fail("{}: file is too large", path);
  }
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return fail("{}: not a WebP picture", path);
  if (w <= 0 || h <= 0 || size_t(w) * size_t(h) * 4 > max_bytes) {
    return fail("{}: picture of {}x{} is too large", path, w, h);
  }
  DecodedImage out;
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  out.rgba.resize(size_t(w) * size_t(h) * 4);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.rgba.data(), out.rgba.size(), w * 4)) {
    return fail("{}: WebP decoding failed", path);
  }
  return out;
}

}  // namespace

Result<DecodedImage> decode_png_bytes(std::string_view bytes, size_t max_bytes) {
  if (bytes.size() > size_t(INT32_MAX)) return fail("PNG: file is too large");
  // stb tells formats by content: only a PNG goes on, so a JPEG's tables never reach its reader
  // here (see jpeg_huffman_tables_fit).
  if (!bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return fail("PNG: not a PNG file");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return fail("PNG: {}", stbi_failure_reason());
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 4 > max_bytes) {
    return fail("PNG: picture of {}x{} is too large", w, h);
  }
  unsigned char* pixels = stbi_load_from_memory(data, len, &w, &h, &comp, 4);
  if (pixels == nullptr) return fail("PNG: {}", stbi_failure_reason());
  return take_stb_pixels(pixels, w, h);
}

Result<DecodedImage> decode_image_file(const std::string& path, size_t max_bytes) {
  const auto format = format_of(path);
  if (!format) return fail("{}: no decoder for this file type", path);
  return *format == Format::Webp ? decode_webp(path, max_bytes) : decode_stb(path, max_bytes);
}

}  // namespace kavelune::ui::draw
