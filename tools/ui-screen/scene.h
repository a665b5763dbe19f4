// tools/ui-screen/scene.h: the toolbar and popup menu a user sees in Chinese mode, as the
// commands that show them, for the screen check under Wine and the pictures of scripts/run.
#pragma once

#include <vector>

#include "kavelune/ui/ui_command.h"

namespace kavelune::tools {

ui::ToolbarState chinese_toolbar();
// A main menu: switches with check marks, a separator, a submenu, a disabled item.
std::vector<ui::MenuItem> main_menu();

}  // namespace kavelune::tools
