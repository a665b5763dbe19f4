// kavelune/base/text_hash.h: a quick hash of short texts for in-memory tables (candidate
// texts, codes). Not for anything an outsider can choose to collide: keyed tables that face
// outside input use siphash.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kavelune {

// FNV-1a over the bytes, its high bits folded down: table slots are taken from the low bits.
inline uint64_t text_hash(std::string_view text, uint64_t seed = 0) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h ^ (h >> 29);
}

// A hash of a short text (a candidate's text or code) from its length and its first and last
// eight bytes, for in-memory tables that compare the texts of equal hashes in full: quicker than
// text_hash on every key's hundreds of texts, and as good for texts of up to sixteen bytes.
// Always inlined: its callers' loops run it for every candidate, and GCC's per-unit inlining
// budget left it a call wherever a unity batch grew.
[[gnu::always_inline]] inline uint64_t quick_text_key(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t head = 0, tail = 0;
  if (n >= 8) {
    std::memcpy(&head, p, 8);
    std::memcpy(&tail, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t low = 0, high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    head = uint64_t{high} << 32 | low;
  } else if (n > 0) {
    head = uint64_t{static_cast<unsigned char>(p[0])} | uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
           uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
  }
  uint64_t h = (head ^ uint64_t{n} << 56) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ tail) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

// For unordered containers keyed by texts; transparent, so a view finds a string key.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return static_cast<size_t>(text_hash(text)); }
  size_t operator()(const std::string& text) const { return static_cast<size_t>(text_hash(text)); }
};

}  // namespace kavelune
