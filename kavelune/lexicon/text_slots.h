// kavelune/lexicon/text_slots.h: finding the kept candidate of a text while a list of candidates
// with unique texts is built from answers that may repeat texts.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kavelune/base/text_hash.h"
#include "kavelune/lexicon/candidate.h"

namespace kavelune::lexicon {

// Open addressing over positions in the list, sized once for at most `count` texts: on the stack
// for the usual answer of a few dozen.
class TextSlots {
 public:
  explicit TextSlots(size_t count) : mask_(std::bit_ceil(std::max<size_t>(64, 2 * count)) - 1) {
    if (mask_ >= local_.size()) {
      heap_.resize(mask_ + 1);  // zeroed as it is made
      slots_ = heap_.data();
    } else {
      std::fill_n(slots_, mask_ + 1, 0u);
    }
  }
  TextSlots(const TextSlots&) = delete;
  TextSlots& operator=(const TextSlots&) = delete;

  // The position of the listed candidate whose text is `text`; when there is none, `position`
  // is recorded for it (the caller puts it there) and nothing is returned.
  std::optional<size_t> find_or_add(const std::vector<Candidate>& list, std::string_view text, size_t position) {
    return find_or_add(list, text, text_hash(text), position);
  }
  // The same with the text's hash (text_hash) already at hand.
  std::optional<size_t> find_or_add(const std::vector<Candidate>& list, std::string_view text, uint64_t hash,
                                    size_t position) {
    return find_or_add_at([&](size_t p) { return std::string_view(list[p].text); }, text, hash, position);
  }
  // The same over any list: `text_at(p)` is the text listed at position p.
  template <class TextAt>
  std::optional<size_t> find_or_add_at(const TextAt& text_at, std::string_view text, uint64_t hash, size_t position) {
    size_t at = hash & mask_;
    for (; slots_[at] != 0; at = (at + 1) & mask_) {
      if (text_at(slots_[at] - 1) == text) return slots_[at] - 1;
    }
    slots_[at] = static_cast<uint32_t>(position + 1);
    return std::nullopt;
  }

 private:
  std::array<uint32_t, 256> local_;
  std::vector<uint32_t> heap_;
  uint32_t* slots_ = local_.data();
  size_t mask_;
};

}  // namespace kavelune::lexicon
