#include "kavelune/coordinator/host/menu_ids.h"

#include <array>

namespace kavelune::coordinator::host {

namespace {

constexpr std::array<uint8_t, 31> kHundreds{0,  2,  3,  4,  8,  9,  10, 11, 14, 15, 16, 17, 18, 12, 13, 21,
                                            23, 24, 29, 30, 19, 20, 31, 22, 25, 27, 28, 37, 38, 40, 39};

struct Range {
  uint32_t first, last;
  uint8_t action;
  bool carries_value;  // the offset is the value; the sub-index is then the id's low byte
};

constexpr std::array<Range, 9> kRanges{{
    {1000, 1999, 1, true},
    {2000, 2999, 6, true},
    {3000, 3999, 5, true},
    {4000, 4999, 7, false},
    {5000, 5999, 32, false},
    {6000, 6999, 33, false},
    {7000, 7999, 34, false},
    {8000, 8999, 26, false},
    {9000, 9999, 35, false},
}};

}  // namespace

std::optional<MenuAction> menu_action_of_id(uint32_t id) {
  if (id == 1) return MenuAction{42, 0, 0};
  if (id >= 10 && id <= 14) return MenuAction{41, static_cast<uint8_t>(id - 10), 0};
  if (id >= 100 && id <= 130) return MenuAction{kHundreds[id - 100], static_cast<uint8_t>(id & 0xFF), std::nullopt};
  if (id >= 10000 && id <= 10099) return MenuAction{36, static_cast<uint8_t>((id - 10000) % 256), std::nullopt};
  for (const Range& r : kRanges) {
    if (id < r.first || id > r.last) continue;
    if (r.carries_value) return MenuAction{r.action, static_cast<uint8_t>(id & 0xFF), uint64_t{id - r.first}};
    return MenuAction{r.action, static_cast<uint8_t>((id - r.first) % 256), std::nullopt};
  }
  return std::nullopt;
}

}  // namespace kavelune::coordinator::host
