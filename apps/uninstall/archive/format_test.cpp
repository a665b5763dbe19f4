#include "apps/uninstall/archive/format.h"

#include <gtest/gtest.h>

#include "apps/uninstall/archive/writer.h"

namespace kavelune::uninstall::archive {
namespace {

ArchiveSource memory_source(const std::string& bytes) {
  return {bytes.size(), [&bytes](uint64_t offset, size_t length) -> Result<std::string> {
            if (offset > bytes.size()) return fail("seek past the end");
            return bytes.substr(static_cast<size_t>(offset), length);
          }};
}

std::string error_of(const std::string& file) {
  auto read = read_archive(memory_source(file));
  return read ? std::string("ok") : read.error().message;
}

ArchiveContents sample() {
  ArchiveContents c;
  c.manifest = "[app]\nid = \"Kv\"\n";
  c.logo = "PNG";
  c.data_block = "payload";
  c.entries = {{"bin/kv.exe", 1, 2, 3, 4}, {"数据/a.txt", 5, 6, 7, 8}};
  return c;
}

TEST(ReadArchive, FindsTheFooterAtTheEndOrBeforeACertificateWithUpToSevenBytesOfPadding) {
  const std::string unsigned_file = append_archive(minimal_pe_image(), sample());
  auto plain = read_archive(memory_source(unsigned_file));
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->manifest, sample().manifest);
  EXPECT_EQ(plain->logo, "PNG");
  ASSERT_EQ(plain->entries.size(), 2u);
  EXPECT_EQ(plain->entries[1].path, "数据/a.txt");
  EXPECT_EQ(plain->entries[1].fourth, 8u);
  EXPECT_EQ(plain->block_start, 512u);
  for (size_t padding = 0; padding <= 8; ++padding) {
    const std::string signed_file = append_certificate(unsigned_file, padding, std::string(40, 'C'));
    EXPECT_EQ(error_of(signed_file), padding < 8 ? "ok" : "Invalid footer magic") << padding;
  }
}

TEST(ReadArchive, IgnoresACertificateDirectoryThatDoesNotEndTheFile) {
  std::string file = append_certificate(append_archive(minimal_pe_image(), sample()), 3, std::string(40, 'C'));
  file += "trailing";  // the table no longer ends the file, so the footer must be the last 16 bytes
  EXPECT_EQ(error_of(file), "Invalid footer magic");
}

// Header bytes after the magic, version and compression: manifest and logo sections, counts.
std::string header(std::string_view tail, uint32_t version = 3, uint8_t compression = 0) {
  std::string h(kHeaderMagic);
  for (int i = 0; i < 4; ++i) h += static_cast<char>((version >> (8 * i)) & 0xff);
  h += static_cast<char>(compression);
  h += tail;
  return h;
}
std::string u32(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)}; }
std::string u64(uint64_t v) { return u32(static_cast<uint32_t>(v)) + u32(static_cast<uint32_t>(v >> 32)); }

TEST(ParseHeader, NamesWhatIsMissing) {
  const std::string counts = u32(0) + u64(0);
  struct Case {
    std::string header;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {std::string(32, 'x'), "Header too short"},
           {std::string("TOLVPKX") + std::string(26, '\0'), "Invalid header magic"},
           {header(u32(1) + "m" + u32(0) + counts, 2), "Unsupported format version: 2 (expected 3)"},
           {header(u32(1) + "m" + u32(0) + counts, 3, 2), "Invalid compression type"},
           {header(u32(400) + std::string(20, 'm')), "Truncated manifest bytes"},
           {header(u32(16) + std::string(16, 'm')), "Truncated logo length"},
           {header(u32(4) + "mmmm" + u32(30) + std::string(10, 'l')), "Truncated logo bytes"},
           {header(u32(4) + "mmmm" + u32(0) + u32(0) + "abcd"), "Truncated entry_count/solid_size"},
           {header(u32(4) + "mmmm" + u32(0) + u32(1000000) + u64(0)), "Truncated entry path length"},
           {header(u32(4) + "mmmm" + u32(0) + u32(1) + u64(0) + std::string("\x05\x00" "ab", 4)), "Truncated entry path"},
           {header(u32(4) + "mmmm" + u32(0) + u32(1) + u64(0) + std::string("\x01\x00\xff", 3) + std::string(28, '\0')),
            "Invalid UTF-8 in path"},
           {header(u32(4) + "mmmm" + u32(0) + u32(1) + u64(0) + std::string("\x01\x00p", 3) + std::string(27, '\0')),
            "Truncated entry fields"},
       }) {
    auto parsed = parse_header(c.header);
    ASSERT_FALSE(parsed) << c.want;
    EXPECT_EQ(parsed.error().message, c.want);
  }
  // An empty logo and no entries are valid.
  auto empty = parse_header(header(u32(4) + "mmmm" + u32(0) + counts));
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->logo.empty());
}

TEST(ReadArchive, ChecksTheOffsetsOfTheFooter) {
  EXPECT_EQ(error_of("short"), "File too small to contain footer");
  EXPECT_EQ(error_of(std::string(100, 'z')), "Invalid footer magic");
  // header_offset at the footer: no header bytes at all.
  std::string at_footer = minimal_pe_image() + u64(512) + std::string(kFooterMagic);
  EXPECT_EQ(error_of(at_footer), "Header too short");
  std::string beyond = minimal_pe_image() + u64(600) + std::string(kFooterMagic);
  EXPECT_EQ(error_of(beyond), "Invalid archive: header_size underflow");
  // A solid_size larger than the header offset, in an otherwise valid header.
  ArchiveContents c = sample();
  std::string file = append_archive("", c);
  const size_t solid_at = file.find(u32(2) + u64(c.data_block.size()));
  ASSERT_NE(solid_at, std::string::npos);
  file.replace(solid_at + 4, 8, u64(1000));
  EXPECT_EQ(error_of(file), "Invalid archive: block_start underflow");
}

}  // namespace
}  // namespace kavelune::uninstall::archive
