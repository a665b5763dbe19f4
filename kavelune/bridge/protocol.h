// kavelune/bridge/protocol.h: the message frame shared by the bridge and push pipes (an 8-byte
// header, then the payload), its validation, and the primitive readers payloads are built from.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kavelune::bridge {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline constexpr size_t kHeaderSize = 8;
inline constexpr uint32_t kMaxPayload = 0x1000000;  // 16 MiB, itself allowed
inline constexpr uint16_t kServiceFlags = 0x1001;   // version 1 and bit 0, reply wanted
inline constexpr uint16_t kVersionMask = 0x7000;
inline constexpr uint16_t kVersion1 = 0x1000;
inline constexpr uint16_t kNoReplyBit = 0x8000;

struct Header {
  uint16_t flags = 0;
  uint16_t command = 0;
  uint32_t length = 0;

  bool no_reply() const { return (flags & kNoReplyBit) != 0; }
  friend bool operator==(const Header&, const Header&) = default;
};

struct BufferTooShort {
  size_t need = 0;
  size_t got = 0;
  friend bool operator==(const BufferTooShort&, const BufferTooShort&) = default;
};
struct UnsupportedVersion {
  uint16_t flags = 0;  // the whole word, as received
  friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
};
struct PayloadTooLarge {
  uint64_t length = 0;
  uint64_t limit = kMaxPayload;
  friend bool operator==(const PayloadTooLarge&, const PayloadTooLarge&) = default;
};
struct InvalidUtf8 {
  size_t valid_up_to = 0;               // bytes of well-formed text before the fault
  std::optional<size_t> error_length;   // none: the text ends inside a sequence
  friend bool operator==(const InvalidUtf8&, const InvalidUtf8&) = default;
};

// The codec's error. Callers put their own prefix before `to_string` ("Invalid header: ").
struct ProtocolError {
  std::variant<BufferTooShort, UnsupportedVersion, PayloadTooLarge, InvalidUtf8> kind;
  friend bool operator==(const ProtocolError&, const ProtocolError&) = default;
};

std::string to_string(const ProtocolError& error);

// Reads the 8 bytes at the start of `bytes` (at least 8 must be there, else BufferTooShort).
// Only the version bits and the length are checked; every other flag bit is passed on.
std::expected<Header, ProtocolError> decode_header(ByteView bytes);

// One contiguous buffer holding header and payload, so the caller can write it in one go.
Bytes encode_message(uint16_t command, ByteView payload, uint16_t flags = kServiceFlags);

// Little-endian fixed-width field at `offset`, or `fallback` when it does not fit: every
// field read from a payload goes through here, so none can read past the end.
template <typename T>
T field_at(ByteView bytes, size_t offset, T fallback = T{}) {
  static_assert(std::is_integral_v<T>);
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return fallback;
  using U = std::make_unsigned_t<T>;
  U value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
  } else {
    for (size_t i = sizeof(T); i-- > 0;) value = static_cast<U>((value << 8) | bytes[offset + i]);
  }
  return static_cast<T>(value);
}

// Text behind a u16 count. Fewer than 2 bytes left: "" and the cursor stays. A count that runs
// past the end takes what is there. Ill-formed sequences become U+FFFD.
std::string read_u16_string(ByteView payload, size_t& cursor);

// Text behind a u32 count. No room for the count: none, cursor unchanged. Text that does not
// fit: none, cursor past the count (the caller drops the whole message then).
std::optional<std::string> read_u32_string(ByteView payload, size_t& cursor);

// A whole-field text, accepted only when well-formed.
std::expected<std::string, ProtocolError> decode_text_strict(ByteView bytes);
// A text that never fails: ill-formed sequences become U+FFFD.
std::string decode_text_lossy(ByteView bytes);

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace kavelune::bridge
