// kavelune/engine/pinyin/text_index.h: which texts a list of records (anything with a `text`
// member) holds, for the "already listed" tests that run once per dictionary word against a
// list of hundreds. Private to the engine.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kavelune/base/text_hash.h"

namespace kavelune::engine::pinyin {

// The list may only grow at its end between two reset() calls; what was appended since the last
// question is indexed on the next. A shorter list is indexed anew.
template <class Record>
class TextIndex {
 public:
  bool contains(const std::vector<Record>& list, std::string_view text) {
    if (list.size() < indexed_) reset();
    if (list.size() > indexed_) {
      if (2 * list.size() > slots_.size()) {
        slots_.assign(std::bit_ceil(std::max<size_t>(64, 4 * list.size())), 0);
        hashes_.reserve(slots_.size() / 2);
        for (uint32_t i = 0; i < indexed_; ++i) place(i);
      }
      for (size_t i = indexed_; i < list.size(); ++i) {
        hashes_.push_back(text_hash(list[i].text));
        place(static_cast<uint32_t>(i));
      }
      indexed_ = list.size();
    }
    if (slots_.empty()) return false;
    const uint64_t h = text_hash(text);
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
