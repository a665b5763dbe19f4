/*
 * Builds keys by joining parts with NUL characters, and writes and reads fixed-width integers
 * lowest byte first, whatever the machine's own byte order. `join_key` does not look inside its
 * parts; `check_key_part` is the separate test for that.
 */
#include "kavelune/store/keys.h"

namespace kavelune::store {

std::string join_key(std::initializer_list<std::string_view> parts) {
  // One NUL goes between neighbours, and the test for no parts keeps the unsigned size from
  // wrapping. `wubi`, `ggtt` and `五` need 2 + 4 + 4 + 3 = 13 bytes.
  size_t size = parts.size() ? parts.size() - 1 : 0;
  for (std::string_view part : parts) size += part.size();
  std::string key;
  key.reserve(size);
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) key.push_back('\0');
    first = false;
    key.append(part);
  }
  return key;
}

// With a NUL inside a part, `a\0b` and `c` would join to the same key as `a` and `b\0c`.
Result<void> check_key_part(std::string_view part, std::string_view what) {
  if (part.find('\0') != std::string_view::npos) return fail("{} must not contain a NUL character", what);
  return {};
}

void put_u32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_u64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must make sure that four bytes start at `offset`. Going through uint8_t keeps a byte
// such as 0xF1 from being sign-extended over the higher bits.
uint32_t get_u32(std::string_view bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  return value;
}

uint64_t get_u64(std::string_view bytes, size_t offset) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  return value;
}

}  // namespace kavelune::store
