/*
 * Turns frames and text fields into bytes and back, reporting failures as `ProtocolError` values
 * that `to_string` renders. Multi-byte numbers are little-endian. The two string readers advance a
 * cursor the caller owns, so a payload is read by calling them in field order. Strict decoding
 * locates the first bad sequence through `find_utf8_error`, while lossy decoding, which both
 * readers use, replaces bad bytes.
 */
#include "kavelune/bridge/protocol.h"

#include <algorithm>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune::bridge {
namespace {

// Merges the lambdas' call operators so that `std::visit` picks one by the type held; an error
// kind added to the variant without a lambda here stops the build.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

// Finds the first ill-formed sequence: where valid text ends and how long the bad part is
// (none when the text merely stops in the middle of a sequence). The same rules as
// `is_valid_utf8`: no overlong forms, no surrogates, nothing past U+10FFFF.
std::optional<InvalidUtf8> find_utf8_error(ByteView s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b0 = s[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    size_t need;
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2;
      // E0 followed by less than A0 would be overlong, and ED followed by more than 9F would be a
      // surrogate.
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      // Not a lead byte: a stray continuation byte (80 to BF), C0 or C1, which could start only
      // overlong forms, or F5 and above, past U+10FFFF.
      return InvalidUtf8{i, 1};
    }
    for (size_t k = 1; k <= need; ++k) {
      // Tested byte by byte, so a wrong byte that is present wins over a missing one: E4 61 gives
      // length 1, not none.
      if (i + k >= s.size()) return InvalidUtf8{i, std::nullopt};
      const uint8_t b = s[i + k];
      // `k` bytes were acceptable before this one: E4 B8 61 fails at k = 2 and gives length 2,
      // leaving the 61 out of the bad part.
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return InvalidUtf8{i, k};
    }
    i += need + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string to_string(const ProtocolError& error) {
  return std::visit(
      Overloaded{
          [](const BufferTooShort& e) { return fmt::format("buffer too short: need {}, got {}", e.need, e.got); },
          [](const UnsupportedVersion& e) { return fmt::format("unsupported protocol version: 0x{:04X}", e.flags); },
          [](const PayloadTooLarge& e) { return fmt::format("payload too large: {} > {}", e.length, e.limit); },
          [](const InvalidUtf8& e) {
            if (e.error_length) {
              return fmt::format("invalid UTF-8 in payload: invalid utf-8 sequence of {} bytes from index {}",
                                 *e.error_length, e.valid_up_to);
            }
            return fmt::format("invalid UTF-8 in payload: incomplete utf-8 byte sequence from index {}",
                               e.valid_up_to);
          },
      },
      error.kind);
}

std::expected<Header, ProtocolError> decode_header(ByteView bytes) {
  if (bytes.size() < kHeaderSize) return std::unexpected(ProtocolError{BufferTooShort{kHeaderSize, bytes.size()}});
  const Header header{field_at<uint16_t>(bytes, 0), field_at<uint16_t>(bytes, 2), field_at<uint32_t>(bytes, 4)};
  // Tested before the length, so a header with both wrong reports the version. 0x9001 & 0x7000 is
  // 0x1000 and passes; 0x2001 gives 0x2000 and fails.
  if ((header.flags & kVersionMask) != kVersion1) return std::unexpected(ProtocolError{UnsupportedVersion{header.flags}});
  if (header.length > kMaxPayload) return std::unexpected(ProtocolError{PayloadTooLarge{header.length, kMaxPayload}});
  // `length` is not compared with the bytes that follow, so the header can be decoded before the
  // payload has arrived.
  return header;
}

Bytes encode_message(uint16_t command, ByteView payload, uint16_t flags) {
  Bytes out(kHeaderSize + payload.size());
  const auto length = static_cast<uint32_t>(payload.size());
  out[0] = static_cast<uint8_t>(flags);
  out[1] = static_cast<uint8_t>(flags >> 8);
  out[2] = static_cast<uint8_t>(command);
  out[3] = static_cast<uint8_t>(command >> 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  // An empty view may hold a null pointer, which `memcpy` must not be given even for zero bytes.
  if (!payload.empty()) std::memcpy(out.data() + kHeaderSize, payload.data(), payload.size());
  return out;
}

std::string read_u16_string(ByteView payload, size_t& cursor) {
  // The first test keeps the unsigned subtraction from wrapping when the cursor is past the end.
  if (cursor > payload.size() || payload.size() - cursor < 2) return {};
  const size_t count = field_at<uint16_t>(payload, cursor);
  const size_t start = cursor + 2;
  // Count 10 at the start of a 6-byte payload: min(6, 2 + 10) = 6, so the 4 bytes present are
  // taken.
  const size_t end = std::min(payload.size(), start + count);
  cursor = end;
  return decode_text_lossy(payload.subspan(start, end - start));
}

std::optional<std::string> read_u32_string(ByteView payload, size_t& cursor) {
  if (cursor > payload.size() || payload.size() - cursor < 4) return std::nullopt;
  const uint64_t count = field_at<uint32_t>(payload, cursor);
  cursor += 4;
  // Compared with what remains instead of being added to the cursor, so a count near 2^32 cannot
  // overflow a 32-bit `size_t`.
  if (count > payload.size() - cursor) return std::nullopt;
  std::string text = decode_text_lossy(payload.subspan(cursor, count));
  cursor += count;
  return text;
}

std::expected<std::string, ProtocolError> decode_text_strict(ByteView bytes) {
  if (auto error = find_utf8_error(bytes)) return std::unexpected(ProtocolError{*error});
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string decode_text_lossy(ByteView bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (is_valid_utf8(raw)) return std::string(raw);
  return encode_utf8(decode_utf8(raw));
}

}  // namespace kavelune::bridge
