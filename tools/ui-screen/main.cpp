// Shows the candidate window for a typed pinyin sample with the platform's windows and keeps it
// up for a while, so a screenshot of the display can be checked (screen_check.sh). Prints the
// window's rectangle and the number of rows once the frame is on screen.
//
//   kv_ui_screen SECONDS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "kavelune/platform/window_system.h"
#include "kavelune/ui/ui_manager.h"

using namespace kavelune;

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  auto ws = platform::make_window_system();
  auto [commands, command_rx] = make_channel<ui::UiCommand>();
  auto [events, event_rx] = make_channel<ui::UiEvent>();
  ui::UiThreadOptions options;
  options.stage = [](std::string_view) {};
  auto manager = ui::UiManager::create(*ws, std::move(command_rx), std::move(events), std::move(options));
  if (!manager) {
    std::printf("error %s\n", manager.error().message.c_str());
    return 1;
  }
  ui::CandidateView v;
  v.preedit = "ni'hao";
  v.preedit_caret = uint32_t(v.preedit.size());
  for (const char* text : {"你好", "你", "拟", "泥", "逆"}) v.rows.push_back({.text = text, .comment = "ni"});
  v.page = 1;
  v.page_count = 4;
  v.caret_x = 120;
  v.caret_y = 80;
  v.caret_height = 20;
  commands.send(ui::command::SetVerticalLayout{true});
  commands.send(ui::command::UpdateCandidates{v});
  bool idle = false;
  bool printed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end && (*manager)->run_pass(idle)) {
    if (!printed && (*manager)->candidate_window().shown()) {
      if (auto r = ws->window_rect((*manager)->candidate_window().window_id())) {
        std::printf("%d %d %d %d %zu\n", r->left, r->top, r->right, r->bottom, v.rows.size());
        std::fflush(stdout);
        printed = true;
      }
    }
    if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(8));
  }
  return printed ? 0 : 1;
}
