// libFuzzer target for theme pictures (PNG, JPEG, GIF, BMP through stb_image; WebP through
// libwebp), as a downloaded theme ships them.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target image_decode_fuzz
//   build/fuzz/kavelune/ui/draw/image_decode_fuzz -max_total_time=600 /tmp/image-corpus kavelune/ui/draw/fuzz/image_seeds
//
// The first byte picks the file name's extension, the rest is the file. Checked beyond "no
// crash": a decoded picture has pixels, four bytes each, within the size limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/ui/draw/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {"png", "jpg", "gif", "bmp", "webp", "JPEG"};
  static const std::filesystem::path& folder = kavelune::fuzzing::scratch_dir("kv_image_fuzz");
  const std::filesystem::path file = folder / (std::string("picture.") + kExtensions[data[0] % 6]);
  if (!kavelune::replace_file(file, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1))) std::abort();
  constexpr size_t kLimit = 16u << 20;
  const auto image = kavelune::ui::draw::decode_image_file(file.string(), kLimit);
  if (!image) return 0;
  const size_t bytes = size_t{image->width} * image->height * 4;
  if (image->width == 0 || image->height == 0 || image->rgba.size() != bytes || bytes > kLimit) std::abort();
  return 0;
}
