#include "apps/service/ui_link.h"

#include <map>
#include <thread>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/log.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/ui_events/ui_events.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/offscreen_window_system.h"
#include "kavelune/platform/window_system.h"
#include "kavelune/ui/ui_manager.h"

namespace kavelune::service {

namespace {

constexpr std::string_view kLogTarget = "kavelune_input::ui_link";

// Writes the offscreen windows' newest frames for scripts that look at them: the candidate
// window, the status tip, the toolbar and the popup menu's first level.
ui::UiThreadOptions snapshot_options(std::filesystem::path dir) {
  ui::UiThreadOptions options;
  options.after_pass = [dir = std::move(dir), last = std::map<std::string, uint64_t>()](platform::WindowSystem& ws,
                                                                                       ui::UiManager& ui) mutable {
    auto* offscreen = dynamic_cast<platform::OffscreenWindowSystem*>(&ws);
    if (!offscreen) return;
    auto write = [&](const char* name, std::optional<platform::WindowId> id) {
      if (!id) return;
      const auto* w = offscreen->window(*id);
      if (!w || !w->visible || w->presents == last[name]) return;
      last[name] = w->presents;
      if (auto ok = offscreen->write_png(*id, dir / fmt::format("{}.png", name)); !ok) {
        log::warn(kLogTarget, "{} snapshot: {}", name, ok.error().message);
      }
    };
    write("candidate", ui.candidate_window().window_id());
    if (auto* tip = ui.status_tip()) write("status_tip", tip->tip().window().id());
    if (auto* bar = ui.toolbar()) write("toolbar", bar->window_id());
    if (auto* menu = ui.popup_menu(); menu && menu->window_count() > 0) write("popup_menu", menu->window_id(0));
  };
  return options;
}

}  // namespace

Result<void> start_ui_thread(UiLink& link) {
  auto [commands, command_rx] = make_channel<ui::UiCommand>();
  auto [event_tx, events] = make_channel<view::UiEvent>();
  ui::UiThreadOptions options;
  if (auto dir = platform::get_env("KAVELUNE_UI_SNAPSHOT_DIR"); dir && *dir && !(*dir)->empty()) {
    options = snapshot_options(std::filesystem::path(**dir));
  }
  try {
    // It ends with the command channel; the process never waits for it.
    start_detached_thread([rx = std::move(command_rx), tx = std::move(event_tx), options = std::move(options)]() mutable {
      platform::set_thread_name("ui-manager");
      ui::run_ui_thread(std::move(rx), std::move(tx), std::move(options));
    });
  } catch (const std::system_error& e) {
    return fail("{}", e.what());
  }
  link.commands = std::move(commands);
  link.events = std::move(events);
  return {};
}

// The core's UI-event thread: every event of the service's own windows, in order.
void start_ui_event_thread(UiLink& link, const Core& core) {
  if (!link.events) return;
  auto coordinator = std::dynamic_pointer_cast<coordinator::Coordinator>(core.handler);
  if (!coordinator) return;
  start_detached_thread([events = std::move(*link.events), coordinator = std::move(coordinator)]() mutable {
    platform::set_thread_name("ui-events");
    coordinator::ui_events::run_ui_event_loop(std::move(coordinator), std::move(events));
  });
  link.events.reset();
}

void send_candidate_window_settings(const UiLink& link, const config::Config& config) {
  if (!link.commands) return;
  const config::UiCandidateConfig& c = config.ui.candidate;
  const auto& send = *link.commands;
  std::string layout = c.layout;
  for (char& ch : layout) ch = char(std::tolower((unsigned char)ch));
  send.send(ui::command::SetVerticalLayout{layout == "vertical"});
  send.send(ui::command::SetPreeditInline{config::parse_preedit_display(c.preedit_display) ==
                                          config::PreeditDisplay::candidate_inline});
  send.send(ui::command::SetFontSize{c.font_size_follow_theme ? 0.0f : c.font_size});
  send.send(ui::command::SetFlipWhenAbove{c.flip_when_above});
  send.send(ui::command::SetSwapPreeditWhenAbove{c.swap_preedit_when_above});
  send.send(ui::command::SetPagerInPreedit{c.pager_in_preedit});
  const uint64_t per_page = std::max<uint64_t>(c.per_page, 1);
  send.send(ui::command::SetMinSize{uint32_t(std::min<uint64_t>(c.min_width_chars_horizontal, UINT32_MAX)),
                                    uint32_t(std::min<uint64_t>(c.min_width_chars_vertical, UINT32_MAX)),
                                    uint32_t(std::min(c.min_rows, per_page))});
  send.send(ui::command::SetHoverDelay{config.ui.tooltip.delay});
  send.send(ui::command::SetPagerBarDisplay{c.pager_bar_display});
  send.send(ui::command::SetPageNumberDisplay{c.page_number_display});
  send.send(ui::command::SetFontFamily{config.ui.font.family});
}

void send_host_render(const UiLink& link, std::shared_ptr<bridge::HostRenderRegistry> registry) {
  if (link.commands) link.commands->send(ui::command::SetHostRender{std::move(registry)});
}

}  // namespace kavelune::service
