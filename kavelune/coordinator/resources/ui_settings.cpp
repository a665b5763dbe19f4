#include "kavelune/coordinator/resources/ui_settings.h"

#include <algorithm>

#include "kavelune/base/utf8.h"
#include "kavelune/config/config_ui.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"

namespace kavelune::coordinator::resources {

uint32_t min_row_count(const config::Config& config) {
  const uint64_t rows = config.ui.candidate.min_rows;
  if (rows == 0) return 0;
  const uint64_t page = std::max<uint64_t>(config.ui.candidate.per_page, 1);
  return static_cast<uint32_t>(std::min(rows, page));
}

void apply_ui_config(Coordinator& c) {
  const auto snapshot = c.config_snapshot();
  const config::Config& cfg = snapshot->config;
  const auto& cand = cfg.ui.candidate;
  UiSink& ui = CoreAccess::ui(c);

  CoreAccess::set_vertical(c, cand.layout.size() == 8 && to_lower(cand.layout) == "vertical");
  CoreAccess::sync_vertical_layout(c);

  const auto display = static_cast<uint8_t>(config::parse_preedit_display(cand.preedit_display));
  CoreAccess::set_preedit_display(c, display);
  ui.set_preedit_in_candidate(display == static_cast<uint8_t>(config::PreeditDisplay::candidate_inline));

  CoreAccess::set_hide_window(c, cand.hide_window);
  if (cand.hide_window) {
    CoreAccess::set_hover(c, -1);
    ui.hide_candidates();
  }

  ui.set_font_size(cand.font_size_follow_theme ? 0.0f : cand.font_size);
  ui.set_font_family(cfg.ui.font.family);
  ui.set_pager_bar_display(cand.pager_bar_display);
  ui.set_page_number_display(cand.page_number_display);
  ui.set_flip_when_above(cand.flip_when_above);
  ui.set_swap_preedit_when_above(cand.swap_preedit_when_above);
  ui.set_pager_in_preedit(cand.pager_in_preedit);
  ui.set_candidate_min_size({static_cast<uint32_t>(cand.min_width_chars_horizontal),
                             static_cast<uint32_t>(cand.min_width_chars_vertical), min_row_count(cfg)});
  ui.set_tooltip_delay(cfg.ui.tooltip.delay);
  const uint64_t delay_s = std::max<uint64_t>(cfg.ui.toolbar.auto_hide_delay, 1);
  ui.set_toolbar_auto_hide(delay_s * 1000, cfg.ui.toolbar.auto_hide);
  ui.set_toolbar_vertical(cfg.ui.toolbar.vertical);
}

}  // namespace kavelune::coordinator::resources
