// apps/service/service.h: the service's start-up in its fixed order, and the seams through
// which the subsystems that arrive later join it.
#pragma once

#include <functional>
#include <string>

#include "apps/service/control_servers.h"
#include "apps/service/core.h"
#include "kavelune/bridge/host_render.h"

namespace kavelune::service {

// Each empty seam is skipped with its log line; the order of the members is the order of the
// start-up.
struct ServiceSeams {
  // The user interface thread; its failure leaves the service without windows.
  std::function<Result<void>()> start_ui;
  CoreFactory make_core;  // empty or failing: the bridge keeps answering neutrally
  std::function<void(const Core&)> start_ui_event_loop;
  std::function<void(const Core&)> sync_global_hotkeys;
  std::function<void(const Core&)> sync_capslock_hook;
  std::function<void(const Core&)> sync_direct_switch_hotkeys;
  std::function<void(const Core&)> prewarm_schemas;
  std::function<void(const Core&)> toolbar_follow_focus_monitor;
  std::function<void(const Core&)> apply_theme;
  std::function<void(const Core&, const config::Config&)> send_candidate_window_settings;
  std::function<void(const Core&)> load_quick_format_order;
  std::function<void(const Core&)> mount_dictionaries;
  std::function<void(const Core&)> apply_ui_config;
  std::function<void(const Core&)> apply_langbar_icon;
  std::function<void(const Core&, std::shared_ptr<bridge::HostRenderRegistry>)> hand_host_render;
  ControlServers control;
  std::function<void(std::string_view text, uint64_t millis)> show_restart_toast;
};

// The seams of this build: the core and the subsystems that exist so far.
ServiceSeams built_in_seams();

// Runs the service of the logged-on user; never returns (exit 0 after a restart request, 1 on
// a start that cannot go on).
[[noreturn]] void run_service(bool restarted, ServiceSeams seams);

}  // namespace kavelune::service
