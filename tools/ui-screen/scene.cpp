/*
 * Builds fixed sample data for the screen tools: a toolbar state, a menu tree and a candidate view
 * holding the add-word panel. Nothing is shown here; the callers wrap the returned values in UI
 * commands and send them.
 */
#include "tools/ui-screen/scene.h"

namespace kavelune::tools {

namespace {

ui::MenuItem item(const char* label, uint8_t id, bool checked = false, bool enabled = true) {
  ui::MenuItem m;
  m.label = label;
  m.command[0] = id;
  m.checked = checked;
  m.enabled = enabled;
  return m;
}

ui::MenuItem separator() {
  ui::MenuItem m;
  m.kind = ui::MenuItemKind::Separator;
  return m;
}

}  // namespace

ui::ToolbarState chinese_toolbar() {
  return ui::ToolbarState{.chinese_mode = true, .icon_label = "中", .chinese_punct = true, .s2t_shown = true};
}

std::vector<ui::MenuItem> main_menu() {
  ui::MenuItem schemes;
  schemes.label = "输入方案";
  schemes.kind = ui::MenuItemKind::Submenu;
  schemes.children = {item("五笔 86", 20, true), item("全拼", 21), item("小鹤双拼", 22)};
  // shots.cpp opens the submenu with four Down keys and a Right, so schemes has to stay the fourth
  // entry that is not a separator.
  return {item("中文标点", 1, true), item("全角字符", 2), item("简入繁出", 3), separator(), schemes,
          item("显示工具栏", 5, true), item("诊断窗口", 6, false, false), separator(), item("设置…", 7)};
}

ui::CandidateView add_word_panel(int32_t x, int32_t y) {
  ui::CandidateView v;
  v.add_word_panel = view::AddWordPanel{"快捷加词", "↑↓调整长度  Enter添加  Ctrl+Enter编辑  Esc取消", "中国",
                                               "zhong guo"};
  v.caret_x = x;
  v.caret_y = y;
  v.caret_height = 20;
  v.caret_valid = true;
  return v;
}

}  // namespace kavelune::tools
