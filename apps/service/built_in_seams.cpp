#include "apps/service/service.h"
#include "apps/service/ui_stand_in.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/construction.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/coordinator/resources/ui_settings.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::service {

namespace {

namespace res = coordinator::resources;

// The coordinator behind a core's handler; every step below runs only with one.
template <typename F>
std::function<void(const Core&)> on_coordinator(F f) {
  return [f](const Core& core) {
    if (auto c = std::dynamic_pointer_cast<coordinator::Coordinator>(core.handler)) f(c);
  };
}

}  // namespace

// The subsystems that exist in this build join here as they arrive; an empty seam is skipped
// with its log line.
ServiceSeams built_in_seams() {
  ServiceSeams seams;
  seams.make_core = [](CoreInputs in) -> Result<Core> {
    coordinator::Seams core_seams;
    core_seams.first_show = std::make_shared<coordinator::GatedFirstShow>();
    auto core = coordinator::make_coordinator({.config = std::move(in.config),
                                               .system_data_dir = in.system_data_dir,
                                               .user_data_dir = config::user_data_dir(),
                                               .local_data_dir = config::local_data_dir(),
                                               .push = in.push,
                                               .ui = std::make_shared<LoggingUiSink>(),
                                               .store = in.store,
                                               .seams = std::move(core_seams),
                                               .host_render = in.host_render});
    res::start_config_watch(core);
    std::weak_ptr<coordinator::Coordinator> weak = core;
    return Core{
        .handler = core,
        .is_chinese_mode = [weak] { auto c = weak.lock(); return c && c->build_status_update().chinese_mode; },
        .active_schema = [weak] { auto c = weak.lock(); return c ? c->engines().current_schema_id() : std::string(); },
        .reload_user_config = [weak] { auto c = weak.lock(); return c ? res::reload_user_config(*c) : true; },
    };
  };
  seams.sync_global_hotkeys = on_coordinator([](const auto& c) { res::sync_global_hotkeys(*c); });
  seams.prewarm_schemas = on_coordinator([](const auto& c) { res::start_prewarm(c); });
  seams.apply_theme = on_coordinator([](const auto& c) {
    res::apply_theme(*c, res::selected_theme_name(*c), res::effective_dark_mode(*c));
  });
  seams.mount_dictionaries = on_coordinator([](const auto& c) {
    res::mount_chaizi_dict(*c);
    res::mount_comment_dicts(*c);
  });
  seams.apply_ui_config = on_coordinator([](const auto& c) { res::apply_ui_config(*c); });
  return seams;
}

}  // namespace kavelune::service
