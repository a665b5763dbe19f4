/*
 * Feeds the result of `damage_rows` straight into `rows_to_copy`, as one table of damage and
 * invalid rows against the final span.
 */
#include "tolvui/platform/present_rows.h"

#include <gtest/gtest.h>

namespace tolvui::platform {
namespace {

// A 200 x 100 pixmap.
TEST(PresentRows, DamageJoinedWithTheSystemsInvalidRows) {
  struct Case {
    const char* what;
    std::optional<IntRect> damage;
    int32_t invalid_top, invalid_bottom;
    RowSpan want;
  };
  // Damage at 20 to 25 with invalid rows 60 to 70 gives 20 to 70, the gap included. Damage from 90
  // with height 40 ends at 100, not 130. Damage that misses the pixmap, even only sideways, adds
  // no rows, so the invalid rows stand alone.
  for (const auto& c : std::initializer_list<Case>{
           {"full frame, whole window invalid", std::nullopt, 0, 100, {0, 100}},
           {"full frame, nothing invalid", std::nullopt, 0, 0, {0, 100}},
           {"damage alone", IntRect{10, 20, 30, 5}, 0, 0, {20, 25}},
           {"damage inside the invalid rows", IntRect{10, 20, 30, 5}, 10, 40, {10, 40}},
           {"uncovered rows below the damage", IntRect{10, 20, 30, 5}, 60, 70, {20, 70}},
           {"damage cut at the pixmap", IntRect{0, 90, 50, 40}, 0, 0, {90, 100}},
           {"damage above the pixmap", IntRect{0, -30, 50, 10}, 0, 0, {0, 0}},
           {"damage outside: only the invalid rows", IntRect{0, 500, 50, 10}, 30, 40, {30, 40}},
           {"damage right of the pixmap", IntRect{300, 10, 50, 10}, 30, 40, {30, 40}},
           {"invalid rows past the pixmap are clamped", IntRect{0, 10, 5, 5}, -20, 400, {0, 100}},
       }) {
    EXPECT_EQ(rows_to_copy(damage_rows(c.damage, 200, 100), c.invalid_top, c.invalid_bottom, 100), c.want) << c.what;
  }
}

}  // namespace
}  // namespace tolvui::platform
