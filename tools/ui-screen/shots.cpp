// Writes pictures of the status tip (after a switch to English and back), the toolbar, the
// popup menu and the inline add-word panel in a theme, painted by the UI thread's own windows
// over the offscreen window system, for scripts/run to show.
//
//   kv_ui_shots OUTPUT_FOLDER THEMES_FOLDER [THEME]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/theme/theme_load.h"
#include "kavelune/ui/ui_manager.h"
#include "tools/ui-screen/scene.h"

using namespace kavelune;

namespace {

struct Shots {
  platform::OffscreenWindowSystem ws;
  std::optional<Sender<ui::UiCommand>> commands;
  std::optional<Receiver<view::UiEvent>> events;
  std::unique_ptr<ui::UiManager> manager;
  std::filesystem::path out;

  void pass(int ms = 0) {
    ws.advance(std::chrono::milliseconds(ms));
    bool idle = false;
    manager->run_pass(idle);
  }
  bool write(platform::WindowId id, const std::string& name) {
    const auto path = out / (name + ".png");
    if (auto ok = ws.write_png(id, path); !ok) {
      std::printf("%s: %s\n", name.c_str(), ok.error().message.c_str());
      return false;
    }
    std::printf("  %s: %s\n", name.c_str(), path.string().c_str());
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: kv_ui_shots OUTPUT_FOLDER THEMES_FOLDER [THEME]\n");
    return 2;
  }
  Shots s;
  s.out = argv[1];
  std::filesystem::create_directories(s.out);
  const std::vector<std::filesystem::path> roots{std::filesystem::path(argv[2])};
  auto theme = theme::load_resolved_theme(roots, argc > 3 ? argv[3] : "default", false);
  if (!theme) {
    std::printf("theme: %s\n", theme.error().message.c_str());
    return 1;
  }
  s.ws.use_manual_clock();
  auto [commands, command_rx] = make_channel<ui::UiCommand>();
  auto [event_tx, events] = make_channel<view::UiEvent>();
  s.commands.emplace(std::move(commands));
  s.events.emplace(std::move(events));
  ui::UiThreadOptions options;
  options.stage = [](std::string_view) {};
  auto manager = ui::UiManager::create(s.ws, std::move(command_rx), std::move(event_tx), std::move(options));
  if (!manager) {
    std::printf("UI: %s\n", manager.error().message.c_str());
    return 1;
  }
  s.manager = std::move(*manager);
  s.commands->send(ui::command::SetTheme{std::make_shared<const theme::ResolvedTheme>(std::move(*theme)), false});
  s.pass();

  bool ok = true;
  // The mode tip after Shift (English) and after Shift again (Chinese), below a caret.
  for (const auto& [text, name] : {std::pair{"英", "status_tip-english"}, std::pair{"中", "status_tip-chinese"}}) {
    s.commands->send(ui::command::ShowStatusTip{.text = text, .duration_ms = 1500, .x = 400, .y = 300, .caret_height = 20});
    s.pass();
    s.pass(60);
    ok = s.write(s.manager->status_tip()->tip().window().id(), name) && ok;
  }
  s.commands->send(ui::command::UpdateToolbar{tools::chinese_toolbar()});
  s.pass();
  s.pass(120);
  ok = s.write(s.manager->toolbar()->window_id(), "toolbar") && ok;
  s.commands->send(ui::command::ShowMenu{tools::main_menu(), 600, 200, 600, 200, ui::MenuPlacement::Below});
  s.pass();
  // The submenu open, its second item highlighted, as a user moving down with the keys sees it.
  for (uint32_t vk : {0x28u, 0x28u, 0x28u, 0x28u, 0x27u, 0x28u}) s.commands->send(ui::command::MenuKey{vk});
  s.pass();
  ok = s.write(s.manager->popup_menu()->window_id(0), "popup_menu") && ok;
  ok = s.write(s.manager->popup_menu()->window_id(1), "popup_menu-submenu") && ok;
  s.commands->send(ui::command::UpdateCandidates{tools::add_word_panel(300, 400)});
  s.pass();
  ok = s.write(s.manager->candidate_window().window_id(), "add_word_panel") && ok;
  s.manager->leave();
  return ok ? 0 : 1;
}
