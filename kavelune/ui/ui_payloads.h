// kavelune/ui/ui_payloads.h: the payloads of the menu, toolbar and diagnostics commands, built
// by the coordinator and carried by value to the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kavelune/view/ui_event.h"

namespace kavelune::ui {

using view::MenuCommand;

enum class MenuItemKind : uint8_t { Command, Submenu, Separator };

struct MenuItem {
  std::string label;
  std::vector<MenuItem> children;  // of a Submenu
  MenuItemKind kind = MenuItemKind::Command;
  MenuCommand command{};
  bool enabled = true;
  bool checked = false;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct ToolbarState {
  bool chinese_mode = false;
  std::string icon_label;
  bool caps_lock = false;
  bool full_width = false;
  bool chinese_punct = false;
  bool s2t_enabled = false;
  bool s2t_shown = false;
  bool password_suppress = false;
  friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
};

// What the diagnostics window shows about the current input target.
struct DiagSnapshot {
  std::string process_name;
  uint32_t pid = 0;
  bool disabled = false;
  std::string disabled_reason;  // "无", "compartment", "密码", "数字密码"
  uint64_t input_scope = 0;
  bool activated = false;
  bool editable_context = false;
  bool collected = false;  // the host module reported window details since the focus changed
  std::string source_process;
  uint32_t source_pid = 0;
  uint64_t focus_hwnd = 0;
  std::string focus_source;  // "TSF", "GUI", "前台", "无"
  std::string focus_class;
  uint64_t top_hwnd = 0;
  std::string top_class;
  uint32_t top_band = 0;
  uint64_t fg_hwnd = 0;
  std::string fg_process;
  uint32_t fg_pid = 0;
  std::string fg_class;
  uint32_t doc_mgr = 0;
  bool doc_mgr_changed = false;
  uint32_t context = 0;
  uint32_t context_serial = 0;
  bool whitelisted = false;
  bool host_render_active = false;
  uint32_t host_band = 0;
  bool show_overview = true, show_window = true, show_tsf = true, show_host_render = true;
  bool topmost = false;
  bool paused = false;
  friend bool operator==(const DiagSnapshot&, const DiagSnapshot&) = default;
};

}  // namespace kavelune::ui
