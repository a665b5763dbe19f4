#include "kavelune/bundle/inflate.h"

#include <gtest/gtest.h>

#include <random>

#include "kavelune/bundle/bundle_testing.h"

namespace kavelune::bundle {
namespace {

using testing::zlib_deflate;

// A stream written bit by bit: Huffman codes go most significant bit first, other fields least.
class Bits {
 public:
  Bits& field(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  Bits& code(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  std::string bytes() const {
    std::string out((bits_.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits_.size(); ++i) {
      if (bits_[i]) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

std::string sample(size_t n, int alphabet, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>('a' + rng() % alphabet);
  return out;
}

TEST(InflateTest, AgreesWithZlibOnDeflate) {
  struct Case {
    const char* what;
    std::string plain;
    int level;
  };
  const std::string words = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) s += "词库 code " + std::to_string(i % 97) + "\n";
    return s;
  }();
  const Case cases[] = {
      {"empty", "", 6},
      {"stored blocks (level 0)", sample(200000, 256, 1), 0},
      {"fixed codes on a short text", "abcabcabcabc", 9},
      {"dynamic codes, long matches", std::string(300000, 'x') + "y", 9},
      {"random text", sample(100000, 4, 2), 6},
      {"lines of words", words, 1},
  };
  for (const Case& c : cases) {
    Result<std::string> out = inflate_raw(zlib_deflate(c.plain, c.level), InflateMode::deflate, 1 << 30);
    ASSERT_TRUE(out) << c.what << ": " << out.error().message;
    EXPECT_EQ(*out, c.plain) << c.what;
  }
}

TEST(InflateTest, RefusesBrokenStreamsAndStopsAtTheLimit) {
  const std::string good = zlib_deflate(sample(50000, 3, 3));
  struct Case {
    const char* what;
    std::string in;
    uint64_t limit;
    const char* message;
  };
  std::string bad_type = "\x07";  // final block of the reserved type 3
  std::string bad_stored("\x01\x05\x00\x00\x00", 5);  // LEN 5, NLEN not its complement
  // Fixed codes: a match (length code 257, distance 1) before any output.
  const std::string far_back = Bits().field(1, 1).field(1, 2).code(1, 7).code(0, 5).code(0, 7).bytes();
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), 1 << 30, "ends early"},
      {"reserved block type", bad_type, 1 << 30, "invalid block type"},
      {"stored length", bad_stored, 1 << 30, "complement"},
      {"distance before the start", far_back, 1 << 30, "distance"},
      {"output limit", good, 1000, "passes 1000 bytes"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = inflate_raw(c.in, InflateMode::deflate, c.limit);
    ASSERT_FALSE(out) << c.what;
    EXPECT_NE(out.error().message.find(c.message), std::string::npos) << c.what << ": " << out.error().message;
  }
}

TEST(InflateTest, Deflate64LengthAndDistanceCodes) {
  // Fixed codes: literal 'a', length code 285 with 16 extra bits (Deflate64: 3 + extra; plain
  // Deflate: 258 and no extra bits), distance code 0, end of block.
  const std::string in = Bits()
                             .field(1, 1)
                             .field(1, 2)
                             .code(0x30 + 'a', 8)
                             .code(0xC0 + 5, 8)
                             .field(997, 16)
                             .code(0, 5)
                             .code(0, 7)
                             .bytes();
  Result<std::string> out = inflate_raw(in, InflateMode::deflate64, 1 << 20);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(*out, std::string(1001, 'a'));
  // The same stream as plain Deflate reads code 285 as 258 with no extra bits, and then fails.
  Result<std::string> plain = inflate_raw(in, InflateMode::deflate, 1 << 20);
  EXPECT_TRUE(!plain || *plain != *out);
}

}  // namespace
}  // namespace kavelune::bundle
