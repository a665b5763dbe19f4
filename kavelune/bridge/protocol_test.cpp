/*
 * Checks the codec against literal byte strings, written as hex and turned into buffers by `hex`,
 * so the cases show the wire order directly. The table tests run their cases through one function
 * and print the failing row's bytes. For the cursor readers a case also fixes where the cursor
 * must stand afterwards, since the next field is read from there. Error cases compare the text
 * from `to_string`, which covers the error's kind and its numbers together.
 */
#include "kavelune/bridge/protocol.h"

#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"

namespace kavelune::bridge {
namespace {

using testing::hex;

TEST(DecodeHeader, ChecksOnlyVersionBitsAndLength) {
  struct Case {
    std::string_view bytes;
    std::optional<Header> want;
    std::string_view error;
  };
  // The length bytes `00 00 00 01` are 0x01000000, the limit itself, and `01 00 00 01` is one
  // more. 0x1FFE masks to 0x1000, so it counts as version 1 whatever its other bits are.
  for (const auto& c : std::initializer_list<Case>{
           {"01 10 01 01 12 00 00 00", Header{0x1001, 0x0101, 18}, ""},
           {"01 90 01 01 00 00 00 00", Header{0x9001, 0x0101, 0}, ""},            // no reply wanted
           {"fe 1f 34 12 00 00 00 01", Header{0x1FFE, 0x1234, 0x1000000}, ""},    // 16 MiB itself, other bits free
           {"01 20 01 01 00 00 00 00", std::nullopt, "unsupported protocol version: 0x2001"},
           {"01 00 01 01 00 00 00 00", std::nullopt, "unsupported protocol version: 0x0001"},
           {"0a 70 01 01 00 00 00 00", std::nullopt, "unsupported protocol version: 0x700A"},
           {"01 10 01 01 01 00 00 01", std::nullopt, "payload too large: 16777217 > 16777216"},
           {"01 20 01 01 ff ff ff ff", std::nullopt, "unsupported protocol version: 0x2001"},  // version first
           {"01 10 01 01 00 00 00", std::nullopt, "buffer too short: need 8, got 7"},
       }) {
    const auto got = decode_header(hex(c.bytes));
    if (c.want) {
      // The streamed part is evaluated only when the assertion fails; calling `error()` on a
      // result that holds a value would be undefined behaviour.
      ASSERT_TRUE(got) << c.bytes << ": " << to_string(got.error());
      EXPECT_EQ(*got, *c.want) << c.bytes;
    } else {
      ASSERT_FALSE(got) << c.bytes;
      EXPECT_EQ(to_string(got.error()), c.error) << c.bytes;
    }
  }
  // The no-reply bit 0x8000 lies outside the version mask, so 0x9001 is still version 1.
  EXPECT_TRUE(decode_header(hex("01 90 00 00 00 00 00 00"))->no_reply());
  EXPECT_FALSE(decode_header(hex("01 10 00 00 00 00 00 00"))->no_reply());
}

TEST(EncodeMessage, WritesHeaderAndPayloadInOneBuffer) {
  // The flags default to 0x1001 and, like the command, go low byte first: 0x0F01 becomes `01 0f`.
  EXPECT_EQ(testing::to_hex(encode_message(0x0F01, hex("aa bb"))), "01 10 01 0f 02 00 00 00 aa bb");
  EXPECT_EQ(testing::to_hex(encode_message(0x0207, {}, 0x9001)), "01 90 07 02 00 00 00 00");
}

TEST(ReadU16String, ClampsToThePayloadAndNeverMovesBackwards) {
  struct Case {
    std::string_view payload;
    size_t cursor;
    std::string want;
    size_t cursor_after;
  };
  // In `ff 02 00 61` read from offset 1, the count sits at 1 and 2 and the text starts at 3, so
  // the end is min(4, 3 + 2) = 4. The cut-short `e4 b8` yields one U+FFFD for both bytes, not one
  // each.
  for (const auto& c : std::initializer_list<Case>{
           {"03 00 61 62 63 ff", 0, "abc", 5},
           {"0a 00 61 62 63 64", 0, "abcd", 6},      // count 10, only 4 bytes there
           {"ff 02 00 61", 1, "a", 4},                // from offset 1: count 2, one byte there
           {"61 02", 1, "", 1},                       // one byte left: nothing, cursor stays
           {"61 02", 2, "", 2},
           {"61 02", 9, "", 9},                       // a cursor past the end reads nothing
           {"02 00 e4 b8", 0, "\xEF\xBF\xBD", 4},     // cut-short sequence becomes U+FFFD
           {"03 00 e4 b8 ad", 0, "中", 5},
       }) {
    // The reader changes its cursor argument, so it gets a copy and the table row stays constant.
    size_t cursor = c.cursor;
    EXPECT_EQ(read_u16_string(hex(c.payload), cursor), c.want) << c.payload;
    EXPECT_EQ(cursor, c.cursor_after) << c.payload;
  }
}

TEST(ReadU32String, RefusesTextThatDoesNotFit) {
  struct Case {
    std::string_view payload;
    std::optional<std::string> want;
    size_t cursor_after;
  };
  // A zero count is a valid empty text, which must stay distinct from none. In `ff ff ff ff 68`
  // the count is 4294967295 with one byte remaining; the count itself is still consumed, leaving
  // the cursor at 4.
  for (const auto& c : std::initializer_list<Case>{
           {"02 00 00 00 68 69", "hi", 6},
           {"00 00 00 00", "", 4},
           {"03 00 00 00 68 69", std::nullopt, 4},   // count past the end: none, cursor past the count
           {"ff ff ff ff 68", std::nullopt, 4},
           {"02 00 00", std::nullopt, 0},            // no room for the count: cursor unchanged
           {"01 00 00 00 ff", "\xEF\xBF\xBD", 5},
       }) {
    size_t cursor = 0;
    EXPECT_EQ(read_u32_string(hex(c.payload), cursor), c.want) << c.payload;
    EXPECT_EQ(cursor, c.cursor_after) << c.payload;
  }
}

TEST(DecodeText, StrictNamesWhereValidTextEnds) {
  struct Case {
    std::string_view bytes;
    std::string_view error;  // empty: accepted
  };
  // The reported length covers the bytes accepted before the wrong one: 1 for `ed a0 80`, where A0
  // is already refused as second byte, and 2 for `e4 b8 61`. A sequence cut off by the end gets
  // the other message, without a length.
  for (const auto& c : std::initializer_list<Case>{
           {"e4 b8 ad 61", ""},
           {"61 ff 62", "invalid UTF-8 in payload: invalid utf-8 sequence of 1 bytes from index 1"},
           {"61 62 e4 b8 61", "invalid UTF-8 in payload: invalid utf-8 sequence of 2 bytes from index 2"},
           {"61 e4 b8", "invalid UTF-8 in payload: incomplete utf-8 byte sequence from index 1"},
           {"ed a0 80", "invalid UTF-8 in payload: invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
           {"c0 af", "invalid UTF-8 in payload: invalid utf-8 sequence of 1 bytes from index 0"},     // overlong
           {"f4 90 80 80", "invalid UTF-8 in payload: invalid utf-8 sequence of 1 bytes from index 0"},
       }) {
    const auto got = decode_text_strict(hex(c.bytes));
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.bytes;
    } else {
      ASSERT_FALSE(got) << c.bytes;
      EXPECT_EQ(to_string(got.error()), c.error) << c.bytes;
    }
  }
  // The literal is split because `\xBD` directly followed by `b` would be read as one longer hex
  // escape.
  EXPECT_EQ(decode_text_lossy(hex("61 ff 62")), "a\xEF\xBF\xBD" "b");
}

TEST(FieldAt, ReadsLittleEndianAndFallsBackPastTheEnd) {
  const Bytes b = hex("01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(field_at<uint16_t>(b, 0), 0x0201);
  // Takes bytes 5 to 8, so the field ends exactly at the last byte and still fits.
  EXPECT_EQ(field_at<uint32_t>(b, 5), 0x09080706u);
  EXPECT_EQ(field_at<uint64_t>(b, 1), 0x0908070605040302u);
  // The value is assembled as unsigned and then cast, so all ones come out as -1.
  EXPECT_EQ(field_at<int32_t>(hex("ff ff ff ff"), 0), -1);
  EXPECT_EQ(field_at<uint32_t>(b, 6, 77u), 77u);   // 3 bytes left
  EXPECT_EQ(field_at<uint8_t>(b, 9, uint8_t{5}), 5);
  // Here offset + 4 would wrap around to 2 and look in range; `field_at` compares the offset
  // itself with the size first.
  EXPECT_EQ(field_at<uint32_t>(b, SIZE_MAX - 1, 7u), 7u);  // no overflow in the bounds check
}

}  // namespace
}  // namespace kavelune::bridge
