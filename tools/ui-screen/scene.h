// tools/ui-screen/scene.h: the toolbar and popup menu a user sees in Chinese mode and the inline
// add-word panel, as the commands that show them, for the screen checks under Wine and the
// pictures of scripts/run.
#pragma once

#include <cstdint>
#include <vector>

#include "kavelune/ui/ui_command.h"

namespace kavelune::tools {

ui::ToolbarState chinese_toolbar();
// A main menu: switches with check marks, a separator, a submenu, a disabled item.
std::vector<ui::MenuItem> main_menu();
// The inline add-word panel for two committed characters, below a caret at (x, y).
ui::CandidateView add_word_panel(int32_t x, int32_t y);

}  // namespace kavelune::tools
