// kavelune/store/keys.h: the key encoding shared by every table: parts joined by one NUL, no
// escaping, keys ordered by their bytes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::store {

// `P1` NUL `P2` NUL ... with no terminator.
std::string join_key(std::initializer_list<std::string_view> parts);

// A NUL inside a part would re-split into a different key, so every part a caller hands in is
// refused when it holds one; `what` names the part in the error.
Result<void> check_key_part(std::string_view part, std::string_view what);

// Splits at the first N-1 NULs; the last part is the rest of the key and may itself hold NUL.
// Nothing when the key has fewer NULs.
template <size_t N>
std::optional<std::array<std::string_view, N>> split_key(std::string_view key) {
  std::array<std::string_view, N> parts;
  for (size_t i = 0; i + 1 < N; ++i) {
    const size_t nul = key.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    parts[i] = key.substr(0, nul);
    key.remove_prefix(nul + 1);
  }
  parts[N - 1] = key;
  return parts;
}

// Fixed little-endian fields of the stored records.
void put_u32(std::string& out, uint32_t value);
void put_u64(std::string& out, uint64_t value);
uint32_t get_u32(std::string_view bytes, size_t offset);
uint64_t get_u64(std::string_view bytes, size_t offset);

}  // namespace kavelune::store
