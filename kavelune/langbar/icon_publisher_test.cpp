/*
 * Runs the publisher end to end against a real section and mutex. The first test feeds a series of
 * statuses through one publisher and checks after each what a separate read-only mapping shows.
 * The second holds one publisher alive while others try the same name, then checks that a failed
 * engine leaves a name free.
 */
#include "kavelune/langbar/icon_publisher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/transport_testing.h"
#include "kavelune/platform/shared_memory.h"

namespace kavelune::langbar {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The suffix differs from call to call; the second test relies on it, since its second name must
// not collide with the one the first publisher still holds.
std::string icon_test_section_name() {
  return icon_section_name(true, bridge::user_sid_suffix() + "_test" + bridge::testing::unique_suffix());
}

bridge::StatusUpdateData chinese_status(std::string label, bool punct = true) {
  bridge::StatusUpdateData s;
  s.chinese_mode = true;
  s.chinese_punct = punct;
  s.icon_label = std::move(label);
  return s;
}

// The most opaque pixel of an image, as B, G, R, A.
std::array<uint8_t, 4> most_opaque(const std::vector<uint8_t>& image) {
  size_t best = 0;
  for (size_t at = 0; at < image.size(); at += 4) {
    // Strictly greater, so the first of equally opaque pixels wins. The image must hold at least
    // one pixel, as index 0 is read without a check.
    if (image[at + 3] > image[best + 3]) best = at;
  }
  return {image[best], image[best + 1], image[best + 2], image[best + 3]};
}

// Drawn by the platform's text engine into a real named section, read back through a
// read-only mapping as the text-service module reads it.
TEST(IconPublisher, PublishesChangesOnlyAndAReaderSeesEveryImage) {
  const std::string name = icon_test_section_name();
  auto publisher = IconPublisher::create({.section_name = name});
  ASSERT_TRUE(publisher) << publisher.error().message;
  auto mapped = platform::open_existing_section_read_only(name, kIconSectionSize);
  ASSERT_TRUE(mapped) << mapped.error().message;
  const std::span<const uint8_t> view(mapped->data(), kIconSectionSize);
  // The header is complete before the first render, so this read already succeeds, and sequence 0
  // tells that nothing has been published.
  auto fresh = read_icon_images(view);
  ASSERT_TRUE(fresh) << fresh.error().message;
  EXPECT_EQ(fresh->sequence, 0u);

  coordinator::menu::IconSettings settings;
  struct Step {
    bridge::StatusUpdateData status;
    bool cached_valid, published;
    uint32_t sequence, active;
  };
  // A publication flips the buffer and adds one to the sequence, so here active is the sequence
  // modulo 2: 1 gives 1, 2 gives 0, 3 gives 1, 4 gives 0. The step that publishes nothing repeats
  // the pair before it.
  const Step steps[] = {
      {chinese_status("中"), false, true, 1, 1},
      {chinese_status("中"), true, false, 1, 1},         // unchanged: not drawn again
      {chinese_status("中", false), true, true, 2, 0},   // the punctuation kind changed
      {chinese_status("英"), true, true, 3, 1},
      {chinese_status("英"), false, true, 4, 0},         // the cache was dropped
  };
  for (const Step& step : steps) {
    EXPECT_EQ((*publisher)->render(step.status, settings, step.cached_valid), step.published) << step.sequence;
    auto read = read_icon_images(view);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->sequence, step.sequence);
    EXPECT_EQ(read->active, step.active);
    // Fatal on a mismatch, because the loop below indexes 14 images and variants.
    ASSERT_EQ(read->images.size(), 14u);
    for (size_t i = 0; i < 14; ++i) {
      // Variants with the flag bit expect white ink, the others black. Alpha is straight, so the
      // colour is not scaled by it and compares exactly even for a pixel that is not fully opaque.
      const uint8_t glyph = (read->variants[i].key & coordinator::menu::kIconFlaggedBit) ? 255 : 0;
      const auto ink = most_opaque(read->images[i]);
      EXPECT_GT(ink[3], 200) << "label drawn in variant " << i;
      EXPECT_EQ((std::array<uint8_t, 3>{ink[0], ink[1], ink[2]}), (std::array<uint8_t, 3>{glyph, glyph, glyph})) << i;
    }
  }
  EXPECT_EQ((*publisher)->publication().sequence, 4u);
}

TEST(IconPublisher, ASecondWriterOfTheNameNeverPublishes) {
  const std::string name = icon_test_section_name();
  auto first = IconPublisher::create({.section_name = name});
  ASSERT_TRUE(first) << first.error().message;
  // Moves the sequence to 1, so that a header rewritten by a later creation would show up as 0 at
  // the end of the test.
  ASSERT_TRUE((*first)->render(chinese_status("中"), {}, false));

  bridge::testing::LogCapture log;
  auto second = IconPublisher::create({.section_name = name});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "创建图标共享内存失败: 图标共享内存 " + name + " 已有活跃写者");
  EXPECT_EQ(make_icon_publisher({.section_name = name}), nullptr);
  EXPECT_THAT(log.texts("WARN"), Contains(HasSubstr("语言栏图标共享内存创建失败，DLL 将退回本地绘制")));
  auto mapped = platform::open_existing_section_read_only(name, kIconSectionSize);
  ASSERT_TRUE(mapped) << mapped.error().message;
  auto read = read_icon_images(std::span<const uint8_t>(mapped->data(), kIconSectionSize));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sequence, 1u) << "the first writer's header and images stand";

  // A text engine that cannot be made fails before the name is claimed.
  const std::string other = icon_test_section_name();
  auto no_engine = IconPublisher::create({.section_name = other, .text_engine = [] { return Result<ui::draw::TextEngine>(fail("no fonts")); }});
  ASSERT_FALSE(no_engine);
  EXPECT_EQ(no_engine.error().message, "no fonts");
  // Succeeds only if the failed creation above left no claim on the name.
  EXPECT_TRUE(IconPublisher::create({.section_name = other}));
}

}  // namespace
}  // namespace kavelune::langbar
