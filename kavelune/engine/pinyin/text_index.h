// kavelune/engine/pinyin/text_index.h: which texts a list of records (anything with a `text`
// member) holds, for the "already listed" tests that run once per dictionary word against a
// list of hundreds. Private to the engine.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include <cstring>

namespace kavelune::engine::pinyin {

// A hash of a short text read a word at a time: the index hashes every word a query looks at, and
// candidate texts run to a few dozen bytes. Not for texts an outsider chooses to collide.
inline uint64_t short_text_hash(std::string_view text) {
  const auto load64 = [](const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  const auto load32 = [](const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return uint64_t{w};
  };
  const auto mix = [](uint64_t h) {
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
  };
  const char* p = text.data();
  size_t n = text.size();
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  for (; n > 8; n -= 8, p += 8) h = mix(h ^ load64(p));
  uint64_t last = 0;
  if (n >= 4) {
    last = load32(p) | (load32(p + n - 4) << 32);
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    last = byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
  }
  return mix(mix(h ^ last) + n);
}

// The list may only grow at its end between two reset() calls; what was appended since the last
// question is indexed on the next. A shorter list is indexed anew. A record with a `text_hash`
// member holds its text's short_text_hash there, or 0 for one not worked out yet.
template <class Record>
class TextIndex {
 public:
  bool contains(const std::vector<Record>& list, std::string_view text) {
    return contains(list, text, short_text_hash(text));
  }
  // With the text's short_text_hash known.
  bool contains(const std::vector<Record>& list, std::string_view text, uint64_t h) {
    if (list.size() < indexed_) reset();
    if (list.size() > indexed_) {
      if (2 * list.size() > slots_.size()) {
        slots_.assign(std::bit_ceil(std::max<size_t>(64, 4 * list.size())), 0);
        hashes_.reserve(slots_.size() / 2);
        for (uint32_t i = 0; i < indexed_; ++i) place(i);
      }
      for (size_t i = indexed_; i < list.size(); ++i) {
        hashes_.push_back(hash_of(list[i]));
        place(static_cast<uint32_t>(i));
      }
      indexed_ = list.size();
    }
    if (slots_.empty()) return false;
    const size_t mask = slots_.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return false;
      if (hashes_[slot - 1] == h && list[slot - 1].text == text) return true;
    }
  }
  void reset() {
    indexed_ = 0;
    hashes_.clear();
    std::fill(slots_.begin(), slots_.end(), 0u);
  }

 private:
  static uint64_t hash_of(const Record& r) {
    if constexpr (requires { r.text_hash; }) {
      if (r.text_hash != 0) return r.text_hash;
    }
    return short_text_hash(r.text);
  }
  void place(uint32_t index) {
    const size_t mask = slots_.size() - 1;
    size_t at = hashes_[index] & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = index + 1;
  }

  std::vector<uint64_t> hashes_;  // of list[i].text, one for each i < indexed_
  std::vector<uint32_t> slots_;   // open addressing, index + 1, 0 = empty
  size_t indexed_ = 0;
};

}  // namespace kavelune::engine::pinyin
