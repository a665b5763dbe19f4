// kavelune/base/text_hash.h: a quick hash of short texts for in-memory tables (candidate
// texts, codes). Not for anything an outsider can choose to collide: keyed tables that face
// outside input use siphash.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelune {

// FNV-1a over the bytes, its high bits folded down: table slots are taken from the low bits.
inline uint64_t text_hash(std::string_view text, uint64_t seed = 0) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h ^ (h >> 29);
}

// For unordered containers keyed by texts; transparent, so a view finds a string key.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return static_cast<size_t>(text_hash(text)); }
  size_t operator()(const std::string& text) const { return static_cast<size_t>(text_hash(text)); }
};

}  // namespace kavelune
