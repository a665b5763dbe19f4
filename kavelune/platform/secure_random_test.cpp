#include "kavelune/platform/secure_random.h"

#include <array>
#include <bitset>
#include <vector>

#include <gtest/gtest.h>

namespace kavelune::platform {
namespace {

TEST(SecureRandom, FillsWholeBuffersWithFreshBytes) {
  std::array<uint8_t, 32> a{}, b{};
  ASSERT_TRUE(secure_random_bytes(a));
  ASSERT_TRUE(secure_random_bytes(b));
  EXPECT_NE(a, b);
  EXPECT_NE(a, (std::array<uint8_t, 32>{}));

  // A buffer larger than one system call serves; its bits come out near half set, and its last
  // bytes are written too.
  std::vector<uint8_t> big(3 << 20, 0);
  ASSERT_TRUE(secure_random_bytes(big));
  size_t ones = 0;
  for (const uint8_t byte : big) ones += std::bitset<8>(byte).count();
  const double share = static_cast<double>(ones) / (big.size() * 8.0);
  EXPECT_NEAR(share, 0.5, 0.01);
  EXPECT_NE(std::vector<uint8_t>(big.end() - 64, big.end()), std::vector<uint8_t>(64, 0));

  EXPECT_TRUE(secure_random_bytes(std::span<uint8_t>()));
}

}  // namespace
}  // namespace kavelune::platform
