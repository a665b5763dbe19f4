#include <nlohmann/json.hpp>

#include "apps/service/lifecycle.h"
#include "apps/service/service.h"
#include "apps/service/ui_link.h"
#include "apps/service/ui_sink.h"
#include "apps/service/version.h"
#include "kavelune/base/utf8.h"
#include "kavelune/cmdbar/parser/lexer.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/config/variant.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/cmdhost/command_bar.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/learning/learning.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/coordinator/resources/capslock_hook.h"
#include "kavelune/coordinator/resources/construction.h"
#include "kavelune/coordinator/resources/direct_switch.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/system_sync.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/coordinator/resources/ui_settings.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/langbar/icon_publisher.h"
#include "kavelune/platform/registry.h"
#include "kavelune/rpc/control_server.h"
#include "kavelune/rpc/events.h"
#include "kavelune/webdata/data_dispatch.h"

namespace kavelune::service {

namespace {

// The folders command-bar texts may name.
std::optional<std::string> service_dir(std::string_view name) {
  std::optional<std::filesystem::path> dir;
  if (name == "APP_DIR") dir = config::app_dir();
  if (name == "USER_DATA") dir = config::user_data_dir();
  if (name == "LOCAL_DATA") dir = config::local_data_dir();
  if (!dir) return std::nullopt;
  return path_to_utf8(*dir);
}

namespace res = coordinator::resources;

// The coordinator behind a core's handler; every step below runs only with one.
template <typename F>
std::function<void(const Core&)> on_coordinator(F f) {
  return [f](const Core& core) {
    if (auto c = std::dynamic_pointer_cast<coordinator::Coordinator>(core.handler)) f(c);
  };
}

// The settings pipes' servers serve until the process ends.
std::vector<std::unique_ptr<rpc::SettingsServer>>& settings_servers() {
  static auto* servers = new std::vector<std::unique_ptr<rpc::SettingsServer>>;
  return *servers;
}

ControlServers settings_pipes() {
  ControlServers control;
  control.make_events_hub = []() -> std::shared_ptr<EventsHub> { return std::make_shared<rpc::EventHub>(); };
  control.start_control_server = [](const std::string& name, std::shared_ptr<const ControlServerState> state) -> Result<void> {
    auto server = rpc::start_control_server(name, std::move(state));
    if (!server) return fail(server.error());
    settings_servers().push_back(std::move(*server));
    return {};
  };
  control.start_events_server = [](const std::string& name, std::shared_ptr<EventsHub> events) -> Result<void> {
    auto hub = std::dynamic_pointer_cast<rpc::EventHub>(std::move(events));
    if (!hub) return fail("the events hub is not the settings pipes' own");
    auto server = rpc::start_events_server(name, std::move(hub));
    if (!server) return fail(server.error());
    settings_servers().push_back(std::move(*server));
    return {};
  };
  return control;
}

}  // namespace

// The subsystems that exist in this build join here as they arrive; an empty seam is skipped
// with its log line.
ServiceSeams built_in_seams() {
  ServiceSeams seams;
  seams.control = settings_pipes();
  // Shared by the seams below; the UI thread's channels live as long as the process.
  auto ui = std::make_shared<UiLink>();
  auto ui_config = std::make_shared<config::Config>();
  seams.start_ui = [ui] { return start_ui_thread(*ui); };
  seams.make_core = [ui, ui_config](CoreInputs in) -> Result<Core> {
    *ui_config = in.config;
    cmdbar::set_process_dir_resolver(service_dir);
    // The settings program is the service's own: the menu feature starts it (see below).
    coordinator::cmdhost::CoreActions actions = coordinator::cmdhost::core_actions();
    actions.open_settings = [](coordinator::Coordinator& c, const std::vector<std::string>& args, bool) -> Result<void> {
      auto* menu = coordinator::menu::feature_of(c);
      if (!menu) return fail("设置程序不可用");
      menu->open_settings(std::nullopt, args);  // the arguments already name the page
      return {};
    };
    auto commands = coordinator::cmdhost::CommandBar::create(std::move(actions));
    coordinator::Seams core_seams;
    core_seams.first_show_gated = true;
    core_seams.phrases = commands->phrase_seam();
    auto core = coordinator::make_coordinator({.config = std::move(in.config),
                                               .system_data_dir = in.system_data_dir,
                                               .user_data_dir = config::user_data_dir(),
                                               .local_data_dir = config::local_data_dir(),
                                               .push = in.push,
                                               .ui = std::make_shared<CommandUiSink>(ui->commands, in.reply_gate),
                                               .store = in.store,
                                               .seams = std::move(core_seams),
                                               .host_render = in.host_render});
    coordinator::modes::install(*core);
    coordinator::learning::install(*core);
    // The service's own programs (the settings program) start in this process's session with
    // its rights; folders open through the UI thread, also this process.
    coordinator::menu::install(*core, {.restart = [] { return request_restart(); },
                                       .logs_dir = config::logs_dir(),
                                       .version = kVersion,
                                       .icon_renderer = langbar::make_icon_publisher({.section_name = langbar::icon_section_name(
                                                                                          config::is_dev_variant(), bridge::user_sid_suffix())})});
    commands->attach(core);
    // A saved setting brings the icon, the hook and the direct-switch entries in line, as the start
    // does; a focused client's status push shows on the icon.
    res::edit_system_sync(*core, [](res::SystemSync& sync) {
      sync.apply_langbar_icon_config = [](coordinator::Coordinator& c) { coordinator::menu::apply_langbar_icon_config(c); };
      sync.render_langbar_icons = [](coordinator::Coordinator& c, const bridge::StatusUpdateData& status) {
        coordinator::menu::MenuFeature* menu = coordinator::menu::feature_of(c);
        return menu && menu->render_langbar_icons(status);
      };
      sync.sync_direct_switch_hotkeys = [](coordinator::Coordinator& c) {
        if (platform::has_system_registry()) res::sync_direct_switch_hotkeys(c);
      };
      sync.sync_capslock_hook = [](coordinator::Coordinator& c) { res::sync_capslock_hook(c); };
    });
    res::start_config_watch(core);
    std::weak_ptr<coordinator::Coordinator> weak = core;
    return Core{
        .handler = core,
        .is_chinese_mode = [weak] { auto c = weak.lock(); return c && c->chinese_mode(); },
        .active_schema = [weak] { auto c = weak.lock(); return c ? c->engines().current_schema_id() : std::string(); },
        .reload_user_config = [weak] { auto c = weak.lock(); return c ? res::reload_user_config(*c) : true; },
        .dispatch_method =
            [weak](std::string_view method, const nlohmann::json& params) {
              return webdata::dispatch_webdata_method(
                  {.coordinator = weak.lock(), .restart = [] { return request_restart(); }},
                  method, params);
            },
        .on_push_client_registered =
            [weak](uint64_t token) {
              if (auto c = weak.lock()) c->on_push_client_registered(token);
            },
        .flush_saves = [weak] { if (auto c = weak.lock()) c->flush_client_saves(); },
    };
  };
  // The style "system" follows the system's light or dark setting at start; the core's UI events
  // follow each change.
  const auto apply_theme = on_coordinator([](const auto& c) {
    res::apply_theme(*c, res::selected_theme_name(*c), res::effective_dark_mode(*c));
  });
  seams.start_ui_event_loop = [ui](const Core& core) { start_ui_event_thread(*ui, core); };
  seams.send_candidate_window_settings = [ui](const Core&, const config::Config& config) {
    send_candidate_window_settings(*ui, config);
  };
  seams.hand_host_render = [ui](const Core&, std::shared_ptr<bridge::HostRenderRegistry> registry) {
    send_host_render(*ui, std::move(registry));
  };
  seams.show_restart_toast = [ui](std::string_view text, uint64_t millis) {
    if (ui->commands) ui->commands->send(ui::command::ShowToast{.text = std::string(text), .duration_ms = millis});
  };
  seams.sync_global_hotkeys = on_coordinator([](const auto& c) { res::sync_global_hotkeys(*c); });
  seams.sync_capslock_hook = on_coordinator([](const auto& c) { res::sync_capslock_hook(*c); });
  // Without a registry there is no input switcher that reads the entries: nothing to keep in line.
  seams.sync_direct_switch_hotkeys = on_coordinator([](const auto& c) {
    if (platform::has_system_registry()) res::sync_direct_switch_hotkeys(*c);
  });
  seams.prewarm_schemas = on_coordinator([](const auto& c) { res::start_prewarm(c); });
  seams.apply_theme = apply_theme;
  seams.mount_dictionaries = on_coordinator([](const auto& c) {
    res::mount_chaizi_dict(*c);
    res::mount_comment_dicts(*c);
  });
  seams.apply_ui_config = on_coordinator([](const auto& c) { res::apply_ui_config(*c); });
  seams.load_quick_format_order = on_coordinator([](const auto& c) {
    if (auto* menu = coordinator::menu::feature_of(*c)) menu->load_quick_format_order();
  });
  // The icon takes the `ui.langbar` style, then shows the status once.
  seams.apply_langbar_icon = on_coordinator([](const auto& c) {
    if (auto* menu = coordinator::menu::feature_of(*c)) {
      (void)menu->apply_langbar_icon_config();
      menu->publish_langbar_icon();
    }
  });
  seams.toolbar_follow_focus_monitor = on_coordinator([](const auto& c) {
    if (auto* menu = coordinator::menu::feature_of(*c)) menu->place_toolbar();
  });
  return seams;
}

}  // namespace kavelune::service
