// kavelune/coordinator/host/caret.h: caret reports as clients send them, the adjustments of the
// application's rule, and the tolerance of a settling move.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kavelune/bridge/handler.h"
#include "kavelune/coordinator/host/app_rule.h"

namespace kavelune::coordinator::host {

// Where a caret report came from. 1 to 3 are the text-service domain.
enum class CaretSource : uint32_t {
  tsf_selection = 1,
  tsf_composition = 2,
  tsf_cached = 3,
  gui_caret = 4,
  console = 5,
  last_known = 6,
};
std::string_view caret_source_name(uint32_t source);
inline bool is_tsf_source(uint32_t source) { return source >= 1 && source <= 3; }

// Screen pixels; a composition start of (0, 0) means none.
struct CaretRecord {
  int32_t x = 0, y = 0, height = 0;
  int32_t comp_x = 0, comp_y = 0;
  uint32_t source = 0;
  friend bool operator==(const CaretRecord&, const CaretRecord&) = default;
};

// The bridge's caret fields: the fourth word and the fifth are the composition start, the
// sixth the source.
inline CaretRecord record_of(const bridge::CaretReport& r) {
  return {r.x, r.y, r.h, r.w4, static_cast<int32_t>(r.caret_source), r.caret_extra};
}
inline CaretRecord record_of(const bridge::FocusGainedEvent& e) {
  return {e.caret[0], e.caret[1], e.caret[2], e.caret[3], static_cast<int32_t>(e.caret_source), e.focus_extra};
}

// The effective DPI of the monitor nearest to a point; none when unknown.
using DpiAt = std::function<std::optional<uint32_t>(int32_t x, int32_t y)>;

// Moves the caret up by its height when the rule says so and adds the rule's offsets, scaled
// from 96 DPI to the monitor's.
CaretRecord adjust_caret_for_app(CaretRecord c, const AppRuleState& rule, const DpiAt& dpi_at);

// Whether a report's composition start may be locked as the composition's start point: a
// text-service caret must lie within 500 px of it (farther, the two are in different
// coordinate systems); other sources report the start from elsewhere and are taken as they are.
bool start_point_trusted(const CaretRecord& c);

// How far an already shown window's caret may move without a reshow.
int32_t settle_tolerance(bool relaxed, float ratio, int32_t height);

// A caret that can place nothing: the (0, 0) sentinel or off any screen.
inline bool is_unusable_caret(int32_t x, int32_t y) { return x >= 32000 || x <= -32000 || y >= 32000 || y <= -32000 || (x == 0 && y == 0); }

}  // namespace kavelune::coordinator::host
