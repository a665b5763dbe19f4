// Shows the candidate window for a typed pinyin sample with the platform's windows and keeps it
// up for a while, so a screenshot of the display can be checked (screen_check.sh). Prints the
// window's rectangle and the number of rows once the frame is on screen. With "panel" the
// candidate window shows the inline add-word panel instead, and its four lines count as rows.
// With "popups" it shows the toolbar and the popup menu instead (popups_check.sh) and prints
// both rectangles, the menu's with its row count.
//
// With "fit X Y horizontal|vertical" it shows a page of seven long candidates with the caret at
// (X, Y) in that layout, for looking at how the window keeps to a small screen at high DPI; the
// row count printed is the rows the window had room for.
//
//   kv_ui_screen SECONDS [panel|popups|fit X Y horizontal|vertical]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "kavelune/platform/window_system.h"
#include "kavelune/ui/ui_manager.h"
#include "tools/ui-screen/scene.h"

using namespace kavelune;

namespace {

// The toolbar at a fixed place and the menu below a point; both stay up until the time is out.
int show_popups(ui::UiManager& manager, platform::WindowSystem& ws, Sender<ui::UiCommand>& commands, int seconds) {
  commands.send(ui::command::SetToolbarPos{60, 420});
  commands.send(ui::command::UpdateToolbar{tools::chinese_toolbar()});
  const auto items = tools::main_menu();
  commands.send(ui::command::ShowMenu{items, 380, 80, 380, 80, ui::MenuPlacement::Below});
  size_t rows = 0;
  for (const auto& item : items) rows += item.kind == ui::MenuItemKind::Separator ? 0 : 1;
  bool idle = false;
  bool printed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && manager.run_pass(idle)) {
    if (!printed && manager.toolbar() && manager.toolbar()->visible() && manager.popup_menu() &&
        manager.popup_menu()->is_open()) {
      const auto bar = ws.window_rect(manager.toolbar()->window_id());
      const auto menu = ws.window_rect(manager.popup_menu()->window_id(0));
      if (bar && menu) {
        std::printf("%d %d %d %d %d %d %d %d %zu\n", bar->left, bar->top, bar->right, bar->bottom, menu->left, menu->top,
                    menu->right, menu->bottom, rows);
        std::fflush(stdout);
        printed = true;
      }
    }
    if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  return printed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool popups = argc > 2 && std::string_view(argv[2]) == "popups";
  auto ws = platform::make_window_system();
  auto [commands, command_rx] = make_channel<ui::UiCommand>();
  auto [events, event_rx] = make_channel<view::UiEvent>();
  ui::UiThreadOptions options;
  options.stage = [](std::string_view) {};
  auto manager = ui::UiManager::create(*ws, std::move(command_rx), std::move(events), std::move(options));
  if (!manager) {
    std::printf("error %s\n", manager.error().message.c_str());
    return 1;
  }
  if (popups) return show_popups(**manager, *ws, commands, seconds);
  const bool panel = argc > 2 && std::string_view(argv[2]) == "panel";
  ui::CandidateView v;
  size_t rows = 4;  // the panel's title, text, code and hint
  if (panel) {
    v = tools::add_word_panel(120, 80);
  } else {
    v.preedit = "ni'hao";
    v.preedit_caret = uint32_t(v.preedit.size());
    for (const char* text : {"你好", "你", "拟", "泥", "逆"}) v.rows.push_back({.text = text, .comment = "ni"});
    v.page = 1;
    v.page_count = 4;
    v.caret_x = 120;
    v.caret_y = 80;
    v.caret_height = 20;
    rows = v.rows.size();
  }
  bool vertical = true;
  if (argc > 5 && std::string_view(argv[2]) == "fit") {
    v.rows.clear();
    for (const char* text : {"我们的", "为全国", "往前走", "温泉", "外企", "网球场", "完全"}) {
      v.rows.push_back({.text = text, .comment = "wo men de"});
    }
    v.preedit = "wq";
    v.preedit_caret = 2;
    v.page = 2;
    v.caret_x = std::atoi(argv[3]);
    v.caret_y = std::atoi(argv[4]);
    vertical = std::string_view(argv[5]) == "vertical";
  }
  commands.send(ui::command::SetVerticalLayout{vertical});
  commands.send(ui::command::UpdateCandidates{v});
  bool idle = false;
  bool printed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && (*manager)->run_pass(idle)) {
    if (!printed && (*manager)->candidate_window().shown()) {
      if (auto r = ws->window_rect((*manager)->candidate_window().window_id())) {
        if (argc > 5) rows = (*manager)->candidate_window().view().rows.size();
        std::printf("%d %d %d %d %zu\n", r->left, r->top, r->right, r->bottom, rows);
        std::fflush(stdout);
        printed = true;
      }
    }
    if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  return printed ? 0 : 1;
}
