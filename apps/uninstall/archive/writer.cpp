#include "apps/uninstall/archive/writer.h"

namespace kavelune::uninstall::archive {
namespace {

void put(std::string& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void put_at(std::string& out, size_t at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

uint64_t get_at(const std::string& in, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = (value << 8) | static_cast<uint8_t>(in[at + i]);
  return value;
}

}  // namespace

std::string append_archive(std::string file, const ArchiveContents& c) {
  file += c.data_block;
  const uint64_t header_offset = file.size();
  file += kHeaderMagic;
  put(file, c.version, 4);
  put(file, c.compression, 1);
  put(file, c.manifest.size(), 4);
  file += c.manifest;
  put(file, c.logo.size(), 4);
  file += c.logo;
  put(file, c.entries.size(), 4);
  put(file, c.data_block.size(), 8);
  for (const ArchiveEntry& e : c.entries) {
    put(file, e.path.size(), 2);
    file += e.path;
    put(file, e.first, 8);
    put(file, e.second, 8);
    put(file, e.third, 8);
    put(file, e.fourth, 4);
  }
  put(file, header_offset, 8);
  file += kFooterMagic;
  return file;
}

std::string append_certificate(std::string file, size_t padding, std::string_view certificate) {
  const size_t pe = static_cast<size_t>(get_at(file, 60, 4));
  const size_t directories = pe + 136;
  file.append(padding, '\0');
  put_at(file, directories + 32, file.size(), 4);
  put_at(file, directories + 36, certificate.size(), 4);
  file += certificate;
  return file;
}

std::string minimal_pe_image() {
  std::string image(512, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  put_at(image, 60, 64, 4);
  image.replace(64, 4, std::string("PE\0\0", 4));
  put_at(image, 64 + 24, 0x20B, 2);
  put_at(image, 64 + 136 - 4, 16, 4);
  return image;
}

}  // namespace kavelune::uninstall::archive
