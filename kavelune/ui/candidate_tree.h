// kavelune/ui/candidate_tree.h: the box tree of one candidate-window frame: the composition bar
// with its caret, mode label and optional pager, the separator, the rows (index, text, comment)
// and the pager, styled from the resolved theme with the window's defaults where it is silent.
// A view with the inline add-word panel gets the panel in their place, in the same slots.
#pragma once

#include <cstdint>
#include <string>

#include "kavelune/view/candidate_view.h"
#include "kavelune/theme/resolved_theme.h"
#include "kavelune/ui/draw/layout.h"
#include "kavelune/ui/draw/text_engine.h"

namespace kavelune::ui {

// The candidate-window settings that arrive through the UI thread's commands.
struct CandidateSettings {
  bool vertical = false;
  bool preedit_inline = false;
  bool flip_when_above = false;
  bool swap_preedit_when_above = false;
  bool pager_in_preedit = false;
  std::string pager_bar_display;
  std::string page_number_display;
  float font_size_override = 0;  // 0: the theme's size
  uint32_t min_width_chars_horizontal = 0;
  uint32_t min_width_chars_vertical = 0;
  uint32_t min_rows = 0;
};

struct CandidateTree {
  draw::LayoutBox root;
  float min_content_width = 0;  // device pixels; 0 without a minimum width in characters
};

// TAB, LINE FEED and CARRIAGE RETURN shown as arrows (CR LF as one).
std::string sanitize_candidate_text(std::string_view text);
// Whether the pager shows for this page count under the setting and the theme.
bool pager_shown(const CandidateSettings& settings, const theme::ResolvedTheme& theme, uint32_t page_count);

// `view` is already normalised (caret on a boundary, page numbers at least 1). `engine` measures
// the width of one character for the minimum width.
CandidateTree build_candidate_tree(const view::CandidateView& view, const theme::ResolvedTheme& theme,
                                   const CandidateSettings& settings, float scale, draw::TextEngine& engine,
                                   bool flipped_layout);

}  // namespace kavelune::ui
