/*
 * Writes small files into a temporary folder, maps them and checks that reads stay inside the file
 * and that unusable files are refused with their name in the error.
 */
#include "kavelune/base/mapped_file.h"

#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"

namespace kavelune {
namespace {

TEST(MappedFile, ReadsLittleEndianValuesWithinBounds) {
  testing::TempDir dir;
  const auto path = dir / "table.bin";
  // The explicit length of 10 is needed because the text holds zero bytes, where a plain literal
  // would end.
  ASSERT_TRUE(replace_file(path, std::string("QDAT\x06\x00\x00\x00\x01\x02", 10)));
  auto file = MappedFile::open(path, 8);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->size(), 10u);
  EXPECT_EQ(file->read<uint32_t>(4), 6u);
  // Low byte first: 01 02 reads as 0x0201.
  EXPECT_EQ(file->read<uint16_t>(8), 0x0201u);
  EXPECT_FALSE(file->read<uint32_t>(8));  // two bytes short
  EXPECT_FALSE(file->read<uint8_t>(10));
  // An empty slice may start right at the end, but not beyond it.
  EXPECT_TRUE(file->slice(10, 0));
  EXPECT_FALSE(file->slice(11, 0));
  EXPECT_FALSE(file->slice(2, UINT64_MAX));  // no wrap-around past the end
  MappedFile moved = std::move(*file);
  EXPECT_EQ(moved.bytes()[0], std::byte{'Q'});
}

TEST(MappedFile, RefusesEmptyShortAndMissingFiles) {
  testing::TempDir dir;
  ASSERT_TRUE(replace_file(dir / "empty.bin", ""));
  ASSERT_TRUE(replace_file(dir / "short.bin", "abc"));
  for (const char* name : {"empty.bin", "short.bin", "missing.bin"}) {
    // "abc" is one byte short of the minimum of 4.
    auto file = MappedFile::open(dir / name, 4);
    ASSERT_FALSE(file) << name;
    EXPECT_NE(file.error().message.find(name), std::string::npos) << file.error().message;
  }
  // An empty file fails even when no minimum is asked for.
  EXPECT_FALSE(MappedFile::open(dir / "empty.bin", 0));
}

}  // namespace
}  // namespace kavelune
