/*
 * Exercises the section format on a plain byte vector in place of a mapping, so bytes can be
 * compared and damaged directly. The header test pins the layout and then breaks one word at a
 * time; the publication tests write sets of a single fill value, read them back and compare the
 * section before and after.
 */
#include "kavelune/langbar/icon_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace kavelune::langbar {
namespace {

using ::testing::HasSubstr;

// The vector must have the full section size, which the validator demands. The atomic words at 8
// and 12 also need 4-byte alignment, which the default allocator's block provides.
std::vector<uint8_t> fresh_icon_section() {
  std::vector<uint8_t> section(kIconSectionSize, 0);
  write_icon_header(section.data());
  return section;
}

// Every image of the set filled with one byte value.
std::vector<std::vector<uint8_t>> icon_set_of(uint8_t fill) {
  std::vector<std::vector<uint8_t>> images;
  // Lengths follow the layout, so an unmodified set passes the checks in publish_icon_images.
  for (const IconVariant& v : coordinator::menu::icon_variant_layout()) images.emplace_back(v.length, fill);
  return images;
}

// Writes the bytes itself, so the damage done to a header does not depend on the code under test.
void put_u32_for_test(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(IconSectionName, VariantThenUserSuffix) {
  struct Case {
    bool dev;
    std::string_view user, want;
  };
  for (const Case& c : {Case{false, "_S-1-5-21-7-1001", "Local\\KaveluneInput_IconShm_v1_S-1-5-21-7-1001"},
                        Case{true, "_S-1-5-21-7-1001", "Local\\KaveluneInput_IconShm_v1_dev_S-1-5-21-7-1001"},
                        Case{false, "", "Local\\KaveluneInput_IconShm_v1"}}) {
    EXPECT_EQ(icon_section_name(c.dev, c.user), c.want);
    EXPECT_EQ(icon_writer_mutex_name(icon_section_name(c.dev, c.user)), std::string(c.want) + "_writer");
  }
}

TEST(IconSectionHeader, NewHeaderBytesAndTheFaultsTheValidatorNames) {
  const std::vector<uint8_t> section = fresh_icon_section();
  // Words of four bytes, low byte first: the magic, version 1, sequence 0, active 0, 14 variants,
  // then 0xD900 = 55552 bytes per buffer, pixels from 0x0200 = 512 and the table at 64.
  const uint8_t fixed[32] = {'K', 'V', 'I', 'C', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0,
                             0x00, 0xD9, 0, 0, 0x00, 0x02, 0, 0, 64, 0, 0, 0};
  EXPECT_EQ(std::memcmp(section.data(), fixed, 32), 0);
  for (size_t i = 32; i < 64; ++i) ASSERT_EQ(section[i], 0) << i;
  const auto records = coordinator::menu::icon_variant_records();
  EXPECT_EQ(std::memcmp(section.data() + 64, records.data(), records.size()), 0);
  auto header = validate_icon_header(section);
  ASSERT_TRUE(header) << header.error().message;
  EXPECT_EQ(header->sequence, 0u);
  EXPECT_EQ(header->active, 0u);
  EXPECT_EQ(header->variants.size(), 14u);
  // The low 16 bits, 0x30, give 48 pixels, and 48 * 48 * 4 = 9216. The image ends at 46336 + 9216
  // = 55552, exactly the end of a buffer, so one byte more in the offset must fail, as a case
  // below checks.
  EXPECT_EQ(header->variants[13], (IconVariant{0x10030, 46336, 9216}));

  struct Case {
    size_t at;
    uint32_t value;
    std::string_view error;
  };
  // Record i starts at 64 + i * 16 and holds key, offset, length and a reserved word, at +0, +4,
  // +8 and +12.
  const Case cases[] = {
      {0, 0x43495658, "标记"},            // "XVIC"
      {4, 2, "version"},
      {16, 13, "variant count"},
      {20, 55551, "buffer size"},
      {24, 256, "pixel offset"},
      {28, 32, "table offset"},
      {12, 2, "活动缓冲区"},
      {64 + 8, 1023, "第 0 个变体"},            // length is not size x size x 4
      {64 + 13 * 16 + 4, 46337, "第 13 个变体"},  // the last image runs past its buffer
      {64 + 5 * 16 + 12, 1, "第 5 个变体"},       // reserved is not zero
      {64 + 2 * 16, 0x20014, "第 2 个变体"},      // a bit beside the glyph bit
      {64 + 4 * 16, 0, "第 4 个变体"},            // size 0
  };
  for (const Case& c : cases) {
    // A new copy for each case, so faults do not pile up and hide the one being tested.
    std::vector<uint8_t> bad = section;
    put_u32_for_test(bad, c.at, c.value);
    auto checked = validate_icon_header(bad);
    ASSERT_FALSE(checked) << c.at;
    EXPECT_THAT(checked.error().message, HasSubstr(c.error)) << c.at;
  }
  // One byte short is refused although the header itself is sound.
  EXPECT_FALSE(validate_icon_header(std::span(section).first(kIconSectionSize - 1)));
}

TEST(IconPublication, AlternatesBuffersCountsUpAndNeverTouchesTheShownBuffer) {
  std::vector<uint8_t> section = fresh_icon_section();
  IconPublication writer;
  struct Step {
    uint8_t fill;
    uint32_t sequence, active;
  };
  // The fills differ, so a read that returned an earlier set could not pass for the new one.
  for (const Step& step : {Step{0x11, 1, 1}, Step{0x22, 2, 0}, Step{0x33, 3, 1}}) {
    const std::vector<uint8_t> before = section;
    ASSERT_TRUE(publish_icon_images(section.data(), writer, icon_set_of(step.fill)));
    EXPECT_EQ(writer.sequence, step.sequence);
    EXPECT_EQ(writer.active, step.active);
    auto read = read_icon_images(section);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->sequence, step.sequence);
    EXPECT_EQ(read->active, step.active);
    EXPECT_EQ(read->images, icon_set_of(step.fill));
    // The buffer that was shown before stays as it was while the other one fills.
    const size_t shown = kIconPixelOffset + size_t{1 - step.active} * kIconPixelAreaSize;
    // In the first step active becomes 1, so the range compared is buffer 0, from 512 up to 56064.
    EXPECT_TRUE(std::equal(before.begin() + shown, before.begin() + shown + kIconPixelAreaSize, section.begin() + shown));
  }
  // A reader that writes the counters cannot steer the writer.
  put_u32_for_test(section, kIconSequenceOffset, 900);
  // The writer remembers sequence 3 and active 1, so its next publication must give 4 and 0. Had
  // it taken 900 and 0 from the section, the result would be 901 and 1.
  put_u32_for_test(section, kIconActiveOffset, 0);
  ASSERT_TRUE(publish_icon_images(section.data(), writer, icon_set_of(0x44)));
  auto read = read_icon_images(section);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sequence, 4u);
  EXPECT_EQ(read->active, 0u);
  EXPECT_EQ(read->images[0][0], 0x44);
}

TEST(IconPublication, ASetThatDoesNotMatchTheTableWritesNothing) {
  std::vector<uint8_t> section = fresh_icon_section();
  IconPublication writer;
  auto short_set = icon_set_of(9);
  short_set.pop_back();
  auto wrong_length = icon_set_of(9);
  // Image 3 is 20 x 20 x 4 = 1600 bytes, now 1599. The three before it have the right length, so
  // an untouched section shows that checking finishes before copying starts.
  wrong_length[3].pop_back();
  struct Case {
    std::vector<std::vector<uint8_t>> images;
    std::string_view error;
  };
  // Both cases share one section and one writer, which works because a refused set changes
  // neither.
  for (const Case& c : {Case{short_set, "图标变体数量应为 14，实际 13"},
                        Case{wrong_length, "第 3 个图标变体长度应为 1600 字节，实际 1599"}}) {
    const std::vector<uint8_t> before = section;
    auto published = publish_icon_images(section.data(), writer, c.images);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().message, c.error);
    EXPECT_EQ(section, before);
    EXPECT_EQ(writer.sequence, 0u);
  }
}

}  // namespace
}  // namespace kavelune::langbar
