// tolvui/demo/demo.h: the toolkit's demo window, and a scripted walk through it that writes
// what each step shows as PNG pictures.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kavelune/base/result.h"
#include "tolvui/app/window_state.h"

namespace tolvui::demo {

inline constexpr uint32_t kDemoWidth = 800, kDemoHeight = 600;

struct DemoState {
  Signal<std::string> status;
  Signal<bool> dialog_open, popover_open;
  std::vector<Signal<bool>> checks;
  Signal<bool> row_checked;
  // "打开对话框" asks for the system's open-file dialog instead of the drawn one; the chosen
  // path becomes the status line and is printed.
  bool system_file_dialog = false;
};

// The window's content: labels, check boxes in each tone, the three button variants, caption
// buttons, a PNG and an SVG picture, a 200-row scroll list, a popover, a draggable dialog, a
// context menu with a submenu, a check item and a badge, a toast button and a tooltip.
Element build_demo(DemoState& state);

// The first frame at `scale` as a PNG.
kavelune::Result<void> write_first_frame(const std::filesystem::path& file, float scale);
// First frame, hover (with the tooltip), the context menu with its submenu, a toast, the
// dialog dragged: "<step>_<scale>.png" in `folder`, for each scale. The files written.
kavelune::Result<std::vector<std::filesystem::path>> run_script(const std::filesystem::path& folder,
                                                               const std::vector<float>& scales);

}  // namespace tolvui::demo
