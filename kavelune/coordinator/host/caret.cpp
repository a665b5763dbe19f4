#include "kavelune/coordinator/host/caret.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavelune::coordinator::host {

namespace {

int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int32_t add_saturating(int32_t a, int32_t b) {
  return saturate(static_cast<double>(a) + static_cast<double>(b));
}

}  // namespace

std::string_view caret_source_name(uint32_t source) {
  switch (source) {
    case 1: return "tsf_selection";
    case 2: return "tsf_composition";
    case 3: return "tsf_cached";
    case 4: return "gui_caret";
    case 5: return "console";
    case 6: return "last_known";
    default: return "unknown";
  }
}

CaretRecord adjust_caret_for_app(CaretRecord c, const AppRuleState& rule, const DpiAt& dpi_at) {
  if (rule.caret_use_top && c.height > 0) {
    const int32_t height = c.height;
    c.y = add_saturating(c.y, -height);
    if (c.height <= 18) c.height = 18;
    if (c.comp_y != 0) c.comp_y = add_saturating(c.comp_y, -height);
  }
  if (rule.caret_offset_x == 0 && rule.caret_offset_y == 0) return c;
  double scale = 1.0;
  if (dpi_at) {
    if (auto dpi = dpi_at(c.x, c.y); dpi && *dpi != 0) scale = static_cast<double>(*dpi) / 96.0;
  }
  // std::round takes halves away from zero.
  const int32_t dx = saturate(std::round(rule.caret_offset_x * scale));
  const int32_t dy = saturate(std::round(rule.caret_offset_y * scale));
  c.x = add_saturating(c.x, dx);
  c.y = add_saturating(c.y, dy);
  if (c.comp_x != 0) c.comp_x = add_saturating(c.comp_x, dx);
  if (c.comp_y != 0) c.comp_y = add_saturating(c.comp_y, dy);
  return c;
}

bool start_point_trusted(const CaretRecord& c) {
  if (c.source >= 4) return true;
  const int64_t dx = static_cast<int64_t>(c.comp_x) - c.x, dy = static_cast<int64_t>(c.comp_y) - c.y;
  return dx > -500 && dx < 500 && dy > -500 && dy < 500;
}

int32_t settle_tolerance(bool relaxed, float ratio, int32_t height) {
  if (!relaxed) return 3;
  const double r = std::isnan(ratio) ? 0.0 : std::max(0.0, static_cast<double>(ratio));
  const double product = r * static_cast<double>(std::max(1, height));
  return std::max(3, saturate(std::trunc(product)));
}

}  // namespace kavelune::coordinator::host
