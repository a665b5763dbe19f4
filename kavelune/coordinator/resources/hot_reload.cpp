#include "kavelune/coordinator/resources/hot_reload.h"

#include <chrono>
#include <thread>

#include "kavelune/base/detached_thread.h"
#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/siphash.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_load.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/construction.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/system_sync.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/coordinator/resources/ui_settings.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/platform/folder_watch.h"

namespace kavelune::coordinator::resources {

namespace {

config::ConfigFolders folders_of(Coordinator& c) {
  const CoordinatorParts& parts = CoreAccess::parts(c);
  return {parts.system_data_dir, parts.user_data_dir};
}

std::optional<fs::path> user_config_file(Coordinator& c) {
  const auto& user = CoreAccess::parts(c).user_data_dir;
  if (!user) return std::nullopt;
  return *user / "config.toml";
}

void mark_config_seen(Coordinator& c) {
  if (auto file = user_config_file(c)) CoreAccess::resources(c).seen_config_hash.store(config_file_hash(*file));
}

bool is_fixed(std::string_view mode) { return mode.size() == 5 && to_lower(mode) == "fixed"; }

uint8_t filter_mode_of_hot_reload(std::string_view text) {
  if (text == "gb18030") return 0;
  if (text == "general") return 1;
  return 2;
}

}  // namespace

uint64_t config_file_hash(const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) return 0;
  // 0 stands for "no file"; an existing file never hashes to it.
  const uint64_t h = siphash(1, 3, 0, 0, *bytes);
  return h == 0 ? 1 : h;
}

Result<void> save_user_setting(Coordinator& c, const config::KeyPath& path, const config::TomlValue& value) {
  Result<void> saved = config::set_user_value(folders_of(c), path, value);
  if (saved) mark_config_seen(c);
  return saved;
}

bool schema_dirty(const config::Config& before, const config::Config& after) {
  return !(before.schema == after.schema) || !(before.input.temp_pinyin == after.input.temp_pinyin);
}

bool reload_user_config(Coordinator& c) {
  UiSink& ui = CoreAccess::ui(c);
  // What is read now counts as seen, whether or not it loads: the watch waits for the next edit.
  mark_config_seen(c);
  auto loaded = config::load_config(folders_of(c));
  if (!loaded) {
    log::error(kLogTarget, "热重载配置失败: {}", loaded.error().message);
    ui.show_toast({"配置加载失败", 2500, ToastKind::error, ToastPosition::bottom_center});
    return true;
  }
  config::Config next = std::move(*loaded);
  bool dirty = false;
  bool was_fixed = false;
  {
    const auto previous = c.config_snapshot();
    dirty = schema_dirty(previous->config, next);
    was_fixed = is_fixed(previous->config.ui.candidate.position_mode);
  }
  c.swap_config(build_config_bundle(next, c.engines()));
  log::info(kLogTarget, "User config hot-reloaded (schema_dirty={})", dirty);
  CoreAccess::clear_mode_tip(c);
  mount_comment_dicts(c);

  if (dirty) {
    c.engines().reload(engine_settings(next, CoreAccess::parts(c)));
    mount_chaizi_dict(c);
    mount_comment_dicts(c);
    CoreAccess::with_input(c, [&](InputState& s) { drop_input_for_scheme_switch(c, s); });
    CoreAccess::resources(c).hook_composing.store(false);
    CoreAccess::set_hover(c, -1);
    ui.hide_candidates();
    CoreAccess::reset_transient_ui_state(c);
    c.broadcast_status();
    CoreAccess::notify_toolbar(c);
  }

  CoreResources& res = CoreAccess::resources(c);
  if (const std::string_view name = trim(next.ui.theme.name); !name.empty()) {
    std::lock_guard lock(res.theme_name_mutex);
    res.theme_name = std::string(name);
  }
  {
    std::lock_guard lock(res.appearance_mutex);
    res.appearance = parse_appearance(next.ui.theme.style);
  }

  CoreAccess::with_input(c, [&](InputState& s, const ConfigBundle& cfg) {
    s.toolbar_visible = next.ui.toolbar.visible;
    s.s2t = next.input.s2t.enabled;
    const uint8_t filter = filter_mode_of_hot_reload(next.input.filter_mode);
    const bool changed = filter != s.filter_mode;
    s.filter_mode = filter;
    if (changed && !s.composition.empty()) CoreAccess::refresh_and_show(c, s, cfg);
  });

  apply_ui_config(c);
  if (!was_fixed && is_fixed(next.ui.candidate.position_mode)) ui.report_candidate_position();
  apply_theme(c, selected_theme_name(c), effective_dark_mode(c));
  CoreAccess::notify_toolbar(c);
  // The system integration in its fixed order; each step is installed by its own part
  // (system_sync.h) and skipped until it is.
  const auto sync = system_sync(c);
  if (sync->apply_langbar_icon_config) sync->apply_langbar_icon_config(c);
  sync_global_hotkeys(c);
  if (sync->sync_direct_switch_hotkeys) sync->sync_direct_switch_hotkeys(c);
  if (sync->sync_capslock_hook) sync->sync_capslock_hook(c);
  c.push_config_items(0);
  ui.show_toast({"设置已更新", 2500, ToastKind::success, ToastPosition::bottom_center});
  return false;
}

void start_config_watch(std::shared_ptr<Coordinator> c) {
  const std::optional<fs::path> file = user_config_file(*c);
  if (!file) return;
  mark_config_seen(*c);
  std::weak_ptr<Coordinator> weak = c;
  start_detached_thread([weak, file = *file] {
    using namespace std::chrono_literals;
    std::unique_ptr<platform::FolderWatch> watch;
    while (true) {
      if (!watch) {
        if (auto opened = platform::FolderWatch::open(file.parent_path())) watch = std::move(*opened);
      }
      if (watch) {
        (void)watch->wait(1000ms);
      } else {
        std::this_thread::sleep_for(1000ms);
      }
      auto core = weak.lock();
      if (!core) return;
      uint64_t hash = config_file_hash(file);
      std::atomic<uint64_t>& seen = core->resources().seen_config_hash;
      if (hash == seen.load()) continue;
      // An editor may write in several steps: go on once the content holds still.
      std::this_thread::sleep_for(100ms);
      for (uint64_t again = config_file_hash(file); again != hash; again = config_file_hash(file)) {
        hash = again;
        std::this_thread::sleep_for(100ms);
      }
      if (hash == seen.load()) continue;
      log::info(kLogTarget, "config.toml changed on disk, reloading");
      (void)reload_user_config(*core);
    }
  });
}

}  // namespace kavelune::coordinator::resources
