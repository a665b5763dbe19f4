#include "kavelune/platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "kavelune/base/utf8.h"

namespace kavelune::platform {
namespace {

TEST(Process, ExecutablePathIsThisTestProgram) {
  const auto path = executable_path();
  ASSERT_TRUE(path) << path.error().message;
  EXPECT_TRUE(path->is_absolute()) << *path;
  EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
  EXPECT_THAT(path_to_utf8(path->filename()), ::testing::StartsWith("platform_test"));
}

TEST(Process, IdIsTheCRuntimeOne) {
#ifdef _WIN32
  const auto expected = static_cast<uint32_t>(_getpid());
#else
  const auto expected = static_cast<uint32_t>(getpid());
#endif
  EXPECT_EQ(current_process_id(), expected);
}

TEST(Process, ImagePathOfAProcessIsItsProgram) {
  const auto image = process_image_path(current_process_id());
  ASSERT_TRUE(image) << image.error().message;
  const auto own = executable_path();
  ASSERT_TRUE(own);
  EXPECT_EQ(path_from_utf8(*image).filename(), own->filename());
  // Far above any real process id: gone, or never there.
  EXPECT_FALSE(process_image_path(0x7FFFFFF0u));
}

// Touched pages count, freed ones stop counting: what the bridge's memory test relies on.
TEST(Process, ResidentMemoryFollowsTouchedPages) {
  const uint64_t before = resident_memory_bytes();
  ASSERT_GT(before, 0u);
  constexpr size_t kSize = 64u << 20;
  auto block = std::make_unique<char[]>(kSize);
  std::memset(block.get(), 1, kSize);
  EXPECT_GE(resident_memory_bytes(), before + kSize / 2);
  // Asked by id, as the end-to-end tests ask of the service.
  EXPECT_GE(resident_memory_bytes(current_process_id()), before + kSize / 2);
  EXPECT_EQ(resident_memory_bytes(0x7FFFFFF0u), 0u);
  volatile char sink = block[kSize - 1];
  (void)sink;
}

}  // namespace
}  // namespace kavelune::platform
