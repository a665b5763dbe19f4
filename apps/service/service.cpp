#include "apps/service/service.h"

#include <nlohmann/json.hpp>

#include "apps/service/context_guard.h"
#include "apps/service/hooks.h"
#include "apps/service/lifecycle.h"
#include "apps/service/logging.h"
#include "apps/service/readiness.h"
#include "apps/service/rpc_host.h"
#include "apps/service/version.h"
#include "kavelune/base/heap.h"
#include "kavelune/base/log.h"
#include "kavelune/bridge/deferred_handler.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/security.h"
#include "kavelune/bridge/server.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/config/app_compat.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/config/startup_stage.h"
#include "kavelune/config/variant.h"
#include "kavelune/platform/service_process.h"
#include "kavelune/rpc/pipes.h"

namespace kavelune::service {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLogTargetService = "kavelune_input";

// What the start-up made that must live as long as the process.
struct Running {
  platform::InstanceGuard instance;
  std::unique_ptr<bridge::PushServer> push_server;
  std::unique_ptr<bridge::BridgeServer> bridge_server;
  std::shared_ptr<bridge::DeferredHandler> deferred;
  std::shared_ptr<bridge::PushRegistry> push;
  std::shared_ptr<bridge::HostRenderRegistry> host_render;
  std::shared_ptr<bridge::ReplyGate> reply_gate;
  std::shared_ptr<store::Store> store;
  Core core;
  std::shared_ptr<const ControlServerState> control_state;
};

Running& running() {
  static Running* r = new Running;  // never destroyed: server threads use it until the exit
  return *r;
}

template <typename Seam, typename... Args>
void run_step(std::string_view name, const Seam& seam, Args&&... args) {
  if (!seam) {
    log::debug(kLogTargetService, "{}: not built into this program, skipped", name);
    return;
  }
  seam(std::forward<Args>(args)...);
}

std::string active_schema_of(const config::Config& config) {
  if (!config.schema.active.empty()) return config.schema.active;
  if (!config.schema.available.empty()) return config.schema.available.front();
  return "wubi86";
}

void start_control_servers(Running& r, const ControlServers& control, const std::string& suffix, const std::string& sid) {
  if (!control.available()) {
    log::error(kLogTargetService, "RPC server init failed (网页/GUI 设置不可用): {}", "the settings pipes are not built into this program");
    return;
  }
  auto capabilities = build_capabilities(config::system_data_dir());
  if (!capabilities) {
    log::error(kLogTargetService, "RPC server init failed (网页/GUI 设置不可用): {}", capabilities.error().message);
    return;
  }
  auto events = control.make_events_hub();
  auto state = std::make_shared<ControlServerState>();
  state->capabilities = std::make_shared<const nlohmann::json>(std::move(*capabilities));
  state->host = std::make_shared<ServiceRpcHost>(r.core);
  state->variant = config::is_dev_variant() ? "dev" : "release";
  state->events = events;
  r.control_state = state;
  install_change_hooks(events);
  const std::string ctrl = rpc::ctrl_pipe_name(suffix, sid);
  log::info(kLogTargetService, "RPC ctrl server starting on {}", ctrl);
  if (auto started = control.start_control_server(ctrl, state); !started) {
    log::error(kLogTargetService, "RPC server failed to start: {}", started.error().message);
    return;
  }
  const std::string events_pipe = rpc::events_pipe_name(suffix, sid);
  log::info(kLogTargetService, "RPC events server starting on {}", events_pipe);
  if (auto started = control.start_events_server(events_pipe, events); !started) {
    log::error(kLogTargetService, "RPC server failed to start: {}", started.error().message);
  }
}

}  // namespace

void run_service(bool restarted, ServiceSeams seams) {
  // Before anything allocates much: a first start compiles the dictionary caches on several
  // threads, whose arenas would otherwise keep their peak for the life of the service.
  keep_large_blocks_mapped();
  // A key's candidate lists come and go on its connection's thread: a two-letter code of a code
  // table asks for 300 candidates, some 120 KiB a list. A quarter of a mebibyte took the Wubi
  // keys' p99 from about 120 to 105 us and the resident memory of a first start up 0.7 MB.
  keep_free_arena_top(256 << 10);
  Running& r = running();
  stop_on_request();
  const Result<void> dpi = platform::request_per_monitor_dpi_awareness();
  // The stage log does not make its folder, and on a first start nothing has made it yet: the
  // lines before logging (a refused context or instance among them) would be lost.
  if (auto logs = config::logs_dir()) {
    std::error_code ec;
    fs::create_directories(*logs, ec);
  }
  config::write_startup_stage("begin");
  check_process_context();
  const std::string suffix = config::is_dev_variant() ? "_dev" : "";
  r.instance = acquire_singleton(singleton_name(suffix), restarted);
  config::write_startup_stage("singleton-ok");

  init_logging();
  config::write_startup_stage("logger-ready");
  log::info(kLogTargetService, "KaveluneInput service starting (v{}, {} variant, build {} git:{})", kVersion,
            config::is_dev_variant() ? "dev" : "release", kBuildTime, kGitCommit);
  // Asked before logging existed; told now so the outcome is not lost.
  if (dpi) {
    log::info(kLogTargetService, "DPI awareness set to Per-Monitor DPI Aware");
  } else {
    log::warn(kLogTargetService, "Failed to set DPI awareness: {}", dpi.error().message);
  }
  log::info(kLogTargetService, "Singleton check passed");

  const config::DataDirs& dirs = config::process_data_dirs();
  wait_user_config_ready(dirs);
  config::write_startup_stage("config-ready");
  mark_user_config_seen(dirs);
  prune_user_config(dirs);
  // Once, before anything lists or writes: a root that is a link is worked from where it points.
  config::resolve_data_roots(dirs);

  r.deferred = std::make_shared<bridge::DeferredHandler>();
  r.push = std::make_shared<bridge::PushRegistry>();
  const std::string sid = bridge::user_sid_suffix();
  const std::string push_name = bridge::pipe_name(bridge::kPushPipeBase, suffix, sid);
  auto push = bridge::start_push_server(push_name, r.push);
  if (!push) fatal_exit("push-server-FAILED", fmt::format("Push server failed to start: {}", push.error().message));
  r.push_server = std::move(*push);

  const std::optional<fs::path> system_dir = config::system_data_dir();
  const std::optional<fs::path> user_dir = config::user_data_dir();
  const config::AppCompat compat = config::AppCompat::load(system_dir, user_dir);
  r.host_render = std::make_shared<bridge::HostRenderRegistry>(suffix, config::host_render_processes(compat.rules()));
  const std::string bridge_name = bridge::pipe_name(bridge::kBridgePipeBase, suffix, sid);
  r.reply_gate = std::make_shared<bridge::ReplyGate>();
  auto bridge_server = bridge::start_bridge_server(
      {.pipe_name = bridge_name, .handler = r.deferred, .host_render = r.host_render, .reply_gate = r.reply_gate});
  if (!bridge_server) {
    fatal_exit("bridge-server-FAILED", fmt::format("Bridge server failed to start: {}", bridge_server.error().message));
  }
  r.bridge_server = std::move(*bridge_server);
  config::write_startup_stage("bridge-ready");

  Receiver<RestartRequest> restarts = create_restart_channel();
  config::write_startup_stage("coordinator-begin");

  // A configuration that does not load leaves the defaults; the loader has logged why.
  config::Config config = [&] {
    auto loaded = config::load_config(system_dir);
    return loaded ? std::move(*loaded) : config::Config{};
  }();
  apply_configured_logging(config);
  log::info(kLogTargetService, "Active schema: {}", active_schema_of(config));

  bool ui_running = false;
  if (!seams.start_ui) {
    log::warn(kLogTargetService, "Failed to create UI manager: {}", "the user interface is not built into this program");
  } else if (auto ui = seams.start_ui(); !ui) {
    log::warn(kLogTargetService, "Failed to create UI manager: {}", ui.error().message);
  } else {
    ui_running = true;
  }

  std::optional<fs::path> data_dir = user_dir ? user_dir : system_dir;
  if (data_dir) r.store = store::open_store_at_startup(*data_dir);
  // A backup restore killed after its store transaction committed still has files to move.
  if (r.store) {
    if (auto finished = bundle::finish_interrupted_restore(*r.store); !finished) {
      log::warn(kLogTargetService, "Failed to finish an interrupted restore: {}", finished.error().message);
    }
  }

  if (seams.make_core) {
    auto core = seams.make_core(CoreInputs{.config = config,
                                           .system_data_dir = system_dir,
                                           .data_dir = data_dir,
                                           .store = r.store,
                                           .push = r.push,
                                           .host_render = r.host_render,
                                           .reply_gate = r.reply_gate});
    if (core && core->handler) {
      r.core = std::move(*core);
      if (r.core.flush_saves) set_before_exit(r.core.flush_saves);
    } else {
      log::error(kLogTargetService, "Coordinator not built: {}; keys pass through", core ? "no handler" : core.error().message);
    }
  } else {
    log::warn(kLogTargetService, "Coordinator: not built into this program; keys pass through");
  }

  if (r.core.handler) {
    const Core& core = r.core;
    if (ui_running) run_step("UI event loop", seams.start_ui_event_loop, core);
    run_step("global hotkeys", seams.sync_global_hotkeys, core);
    run_step("Caps Lock hook", seams.sync_capslock_hook, core);
    run_step("DirectSwitch hotkeys", seams.sync_direct_switch_hotkeys, core);
    run_step("schema prewarm", seams.prewarm_schemas, core);
    run_step("toolbar focus follow", seams.toolbar_follow_focus_monitor, core);
    run_step("theme", seams.apply_theme, core);
    run_step("candidate window settings", seams.send_candidate_window_settings, core, config);
    run_step("quick-format order", seams.load_quick_format_order, core);
    run_step("chaizi and comment dictionaries", seams.mount_dictionaries, core);
    run_step("UI config", seams.apply_ui_config, core);
  }
  config::write_startup_stage("coordinator-done");
  if (r.core.handler) {
    run_step("language-bar icon", seams.apply_langbar_icon, r.core);
    run_step("host render hand-off", seams.hand_host_render, r.core, r.host_render);
    install_connection_hook(*r.push, r.core);
    r.deferred->install(r.core.handler);  // logs "DeferredHandler: switching to real handler"
  }

  start_control_servers(r, seams.control, suffix, sid);

  log::info(kLogTargetService, "KaveluneInput service ready (pipes: kavelune_input{}, kavelune_input_push{}, kavelune_input_ctrl{})",
            suffix, suffix, suffix);
  log::flush();
  config::write_startup_stage("service-ready");
  if (restarted && seams.show_restart_toast) seams.show_restart_toast("服务已重启", 2500);

  wait_for_restart(std::move(restarts));
}

}  // namespace kavelune::service
