#include "apps/uninstall/archive/format.h"

#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

#include "kavelune/base/utf8.h"

namespace kavelune::uninstall::archive {
namespace {

uint64_t le(std::string_view bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

std::optional<uint64_t> read_le(const ArchiveSource& source, uint64_t offset, size_t width) {
  if (offset > source.size || source.size - offset < width) return std::nullopt;
  auto bytes = source.read(offset, width);
  if (!bytes || bytes->size() != width) return std::nullopt;
  return le(*bytes);
}

// A cursor over the header bytes; every read is checked against what is left.
struct Cursor {
  std::string_view bytes;
  size_t at = 0;
  size_t left() const { return bytes.size() - at; }
  std::string_view take(size_t n) {
    const std::string_view out = bytes.substr(at, n);
    at += n;
    return out;
  }
};

Result<std::string> read_section(Cursor& cursor, std::string_view name) {
  if (cursor.left() < 4) return fail("Truncated {} length", name);
  const uint64_t length = le(cursor.take(4));
  if (cursor.left() < length) return fail("Truncated {} bytes", name);
  return std::string(cursor.take(static_cast<size_t>(length)));
}

}  // namespace

uint64_t find_footer_end(const ArchiveSource& source) {
  const uint64_t size = source.size;
  if (size < 64) return size;
  const auto pe = read_le(source, 60, 4);
  if (!pe || *pe + 136 > size) return size;
  auto signature = source.read(*pe, 4);
  if (!signature || *signature != std::string_view("PE\0\0", 4)) return size;
  const auto magic = read_le(source, *pe + 24, 2);
  if (!magic) return size;
  uint64_t directories = 0;
  if (*magic == 0x20B) {
    directories = *pe + 136;
  } else if (*magic == 0x10B) {
    directories = *pe + 120;
  } else {
    return size;
  }
  const auto count = read_le(source, directories - 4, 4);
  if (!count || *count < 5) return size;
  const auto offset = read_le(source, directories + 32, 4);
  const auto length = read_le(source, directories + 36, 4);
  if (!offset || !length) return size;
  const uint64_t c = *offset;
  const uint64_t s = *length;
  if (c >= size || c == 0 || s == 0 || c + s != size) return size;
  for (uint64_t padding = 0; padding < 8; ++padding) {
    if (c < padding || c - padding < 16) break;
    const uint64_t end = c - padding;
    auto probe = source.read(end - 8, 8);
    if (!probe) break;
    if (*probe == kFooterMagic) return end;
  }
  return size;
}

Result<AppendedArchive> parse_header(std::string_view header) {
  if (header.size() < 33) return fail("Header too short");
  if (header.substr(0, 8) != kHeaderMagic) return fail("Invalid header magic");
  AppendedArchive archive;
  archive.magic = std::string(header.substr(0, 8));
  archive.version = static_cast<uint32_t>(le(header.substr(8, 4)));
  if (archive.version != kFormatVersion) {
    return fail("Unsupported format version: {} (expected {})", archive.version, kFormatVersion);
  }
  archive.compression = static_cast<uint8_t>(header[12]);
  if (archive.compression > 1) return fail("Invalid compression type");
  Cursor cursor{header, 13};
  auto manifest = read_section(cursor, "manifest");
  if (!manifest) return std::unexpected(manifest.error());
  auto logo = read_section(cursor, "logo");
  if (!logo) return std::unexpected(logo.error());
  archive.manifest = std::move(*manifest);
  archive.logo = std::move(*logo);
  if (cursor.left() < 12) return fail("Truncated entry_count/solid_size");
  archive.entry_count = static_cast<uint32_t>(le(cursor.take(4)));
  archive.solid_size = le(cursor.take(8));
  // Never reserved beyond what the bytes left can hold (an entry takes at least 30).
  archive.entries.reserve(std::min<size_t>(archive.entry_count, cursor.left() / 30));
  for (uint32_t i = 0; i < archive.entry_count; ++i) {
    if (cursor.left() < 2) return fail("Truncated entry path length");
    const size_t n = static_cast<size_t>(le(cursor.take(2)));
    if (cursor.left() < n) return fail("Truncated entry path");
    ArchiveEntry entry;
    entry.path = std::string(cursor.take(n));
    if (!is_valid_utf8(entry.path)) return fail("Invalid UTF-8 in path");
    if (cursor.left() < 28) return fail("Truncated entry fields");
    entry.first = le(cursor.take(8));
    entry.second = le(cursor.take(8));
    entry.third = le(cursor.take(8));
    entry.fourth = static_cast<uint32_t>(le(cursor.take(4)));
    archive.entries.push_back(std::move(entry));
  }
  return archive;
}

Result<AppendedArchive> read_archive(const ArchiveSource& source) {
  if (source.size < 16) return fail("File too small to contain footer");
  const uint64_t end = find_footer_end(source);
  auto footer = source.read(end - 16, 16);
  if (!footer) return fail("Failed to read footer: {}", footer.error().message);
  if (footer->size() != 16) return fail("Failed to read footer: {}", "unexpected end of file");
  if (std::string_view(*footer).substr(8) != kFooterMagic) return fail("Invalid footer magic");
  const uint64_t header_offset = le(std::string_view(*footer).substr(0, 8));
  const uint64_t footer_start = end - 16;
  if (header_offset > footer_start) return fail("Invalid archive: header_size underflow");
  const uint64_t length = footer_start - header_offset;
  std::string header;
  if (length > 0) {
    auto bytes = source.read(header_offset, static_cast<size_t>(length));
    if (!bytes) return fail("Failed to read header: {}", bytes.error().message);
    if (bytes->size() != length) return fail("Failed to read header: {}", "unexpected end of file");
    header = std::move(*bytes);
  }
  auto archive = parse_header(header);
  if (!archive) return archive;
  if (archive->solid_size > header_offset) return fail("Invalid archive: block_start underflow");
  archive->block_start = header_offset - archive->solid_size;
  return archive;
}

Result<ArchiveSource> open_file_source(const std::string& path) {
  auto file = std::make_shared<std::ifstream>(path_from_utf8(path), std::ios::binary);
  if (!*file) {
    const int error = errno;
    return fail("Failed to open file: {} (os error {})", std::generic_category().message(error), error);
  }
  file->seekg(0, std::ios::end);
  const std::streamoff size = file->tellg();
  if (size < 0) return fail("Failed to get file size: {}", "the size cannot be read");
  ArchiveSource source;
  source.size = static_cast<uint64_t>(size);
  source.read = [file](uint64_t offset, size_t length) -> Result<std::string> {
    file->clear();
    file->seekg(static_cast<std::streamoff>(offset));
    if (!*file) return fail("seek to {} failed", offset);
    std::string out(length, '\0');
    file->read(out.data(), static_cast<std::streamsize>(length));
    out.resize(static_cast<size_t>(file->gcount()));
    return out;
  };
  return source;
}

}  // namespace kavelune::uninstall::archive
