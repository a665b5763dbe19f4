// The menu-action entry and the actions of the popup menu that change modes, schemes, the
// filter, the toolbar, the theme, the status tip, and reload or restart the service. Settings
// changed here go to the user config.toml first, then into the running snapshot.
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/runtime_state.h"
#include "kavelune/config/toml_value.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/coordinator/resources/mounts.h"
#include "kavelune/coordinator/resources/themes.h"
#include "kavelune/engine/engine_manager.h"

namespace kavelune::coordinator::menu {

namespace {

// A save the user asked for that did not land: logged, and the user is told.
void report_failed_save(Coordinator& core, std::string_view what, const Error& error) {
  log::warn(kLogTarget, "{}: 保存失败: {}", what, error.message);
  CoreAccess::ui(core).show_toast(Toast{"设置未能保存", 2500, ToastKind::error, ToastPosition::bottom_center});
}

}  // namespace

// The icon state exists only when a renderer was given; otherwise `icon_` stays null, and the
// drawing and demo functions return early on that. No lock is needed here, since nothing else can
// see the new state yet. The cache flag starts false.
MenuFeature::MenuFeature(Coordinator& core, MenuOptions options) : core_(core), options_(std::move(options)) {
  if (options_.icon_renderer) {
    icon_ = std::make_shared<IconState>();
    icon_->renderer = options_.icon_renderer;
    // The colours are parsed (and a bad one reported) by the first apply_langbar_icon_config.
    const auto& langbar = core_.config_snapshot()->config.ui.langbar;
    icon_->settings.badge_style = badge_style_of(langbar.punct_badge);
    icon_->settings.badge_scale = langbar.punct_badge_scale;
    icon_->settings.colored = langbar.colored;
    icon_->settings.full_width_mark = langbar.full_width_mark;
    icon_->settings.full_width_mark_scale = langbar.full_width_mark_scale;
    icon_->settings.badge_alpha = langbar.badge_alpha;
  }
}

// The new generation makes a running demo thread return at its next tick, which it can check
// because it shares the counter.
MenuFeature::~MenuFeature() { demo_generation_->fetch_add(1); }

std::shared_ptr<MenuFeature> install(Coordinator& core, MenuOptions options) {
  auto feature = std::make_shared<MenuFeature>(core, std::move(options));
  CoreAccess::seams(core).menu = feature;
  // The quick-format adjustments are read on first use (and again by the service's start step).
  if (const auto& local = CoreAccess::parts(core).local_data_dir) {
    const config::RuntimeState state = config::RuntimeState::load(*local);
    // A preference that was never stored counts as off.
    if (feature->icon_) feature->icon_->settings.size_marks = state.langbar_icon_size_marks.value_or(false);
    std::lock_guard lock(feature->toolbar_positions_mutex_);
    for (const auto& [key, at] : state.toolbar_positions) feature->toolbar_positions_[key] = {at.x, at.y};
  }
  return feature;
}

// The seam holds a more general type, so the cast gives null when no menu is installed or another
// implementation sits there. Callers have to check the result.
MenuFeature* feature_of(Coordinator& core) { return dynamic_cast<MenuFeature*>(CoreAccess::seams(core).menu.get()); }

// Called when a context menu opens. Index and text are kept together under their own lock, so the
// action picked later works on the candidate the menu was opened for, even if the list has changed
// meanwhile.
void MenuFeature::set_context_target(size_t index, std::string text) {
  std::lock_guard lock(context_mutex_);
  context_index_ = index;
  context_text_ = std::move(text);
}

// Lets go of both holds on every path through `dispatch_menu_action`, because this function does
// not know which window the menu belonged to.
void MenuFeature::after_ui_change_hold_release() {
  CoreAccess::ui(core_).set_tooltip_menu_hold(false);
  CoreAccess::ui(core_).set_status_tip_menu_hold(false);
}

void MenuFeature::dispatch_menu_action(const host::MenuAction& action) {
  size_t index = 0;
  std::string text;
  {
    // Copies the target out and releases this lock before the input section is entered, so the two
    // locks are not nested here.
    std::lock_guard lock(context_mutex_);
    index = context_index_;
    text = context_text_;
  }
  CoreAccess::with_input(core_, [&](InputState& s) { CoreAccess::close_menu_if_open(core_, s); });
  if (action.action_id == static_cast<uint8_t>(Action::CopyText)) {
    if (!text.empty()) CoreAccess::ui(core_).write_clipboard(std::move(text));
    after_ui_change_hold_release();
    return;
  }
  if (action.action_id == static_cast<uint8_t>(Action::CandidateMenuOp)) {
    // The menu names the candidate by its place in the list; the operations take the row of
    // the page shown now, which may have moved on since.
    const std::optional<size_t> row =
        CoreAccess::with_input(core_, [&](InputState& s, const ConfigBundle& cfg) -> std::optional<size_t> {
          // The end of the range is exclusive. With a page of 10 to 15, index 12 becomes row 2,
          // while 15 or 9 gives nothing and the operation is dropped.
          const auto [start, end] = CoreAccess::page_range(core_, s, cfg);
          if (index < start || index >= end) return std::nullopt;
          return index - start;
        });
    // Runs after the input section has been left, with just the row number carried out of it.
    if (row) quick_format_op(action.sub_index, *row);
  } else {
    handle_menu_action(action);
  }
  after_ui_change_hold_release();
}

// Runs an action that needs no context target. List positions come from `value`, which falls back
// to `sub_index` when the action carries none; the small fixed choices read `sub_index` directly.
// An unknown id is logged at debug level and changes nothing.
void MenuFeature::handle_menu_action(const host::MenuAction& action) {
  const uint64_t value = action.value.value_or(action.sub_index);
  const uint8_t sub = action.sub_index;
  UiSink& ui = CoreAccess::ui(core_);
  switch (static_cast<Action>(action.action_id)) {
    case Action::SetEnglish: set_english(); break;
    case Action::SelectSchema: select_schema(value); break;
    // Each tells the toolbar in the section it flips in.
    case Action::TogglePunct: (void)core_.handle_menu_command("toggle_punct"); break;
    case Action::ToggleWidth: (void)core_.handle_menu_command("toggle_width"); break;
    case Action::ToggleS2t: (void)core_.handle_menu_command("toggle_s2t"); break;
    case Action::SetFilterMode: set_filter_mode(value); break;
    case Action::SelectTheme: select_theme(value); break;
    case Action::SetAppearance: set_appearance(sub); break;
    case Action::ToggleToolbar: resources::toggle_toolbar(core_); break;
    case Action::ReloadConfig: (void)resources::reload_user_config(core_); break;
    case Action::RestartService: restart_service(); break;
    case Action::OpenUserDataDir: open_dir(CoreAccess::parts(core_).user_data_dir); break;
    case Action::OpenAppDir: {
      std::optional<std::filesystem::path> dir;
      // `dir` stays empty when the path of the executable is unknown or has no parent, and
      // `open_dir` is left to deal with that.
      if (auto exe = executable(); exe && exe->has_parent_path()) dir = exe->parent_path();
      open_dir(dir);
      break;
    }
    case Action::OpenLogDir: open_dir(options_.logs_dir); break;
    case Action::OpenDictManager:
      open_settings("dict", setting_arguments({{"schema", core_.engines().current_schema_id()}}));
      break;
    case Action::OpenSettings: open_settings(std::nullopt, {}); break;
    case Action::About: about(); break;
    case Action::ScreenshotAllToFile:
      if (auto dir = screenshots_dir()) ui.take_screenshot(path_to_utf8(*dir));
      break;
    case Action::ScreenshotCandidateToClipboard: ui.capture_candidate_window(); break;
    case Action::ToggleDiagHud: toggle_diag_hud(); break;
    case Action::TogglePasswordSuppress: toggle_password_suppress(); break;
    case Action::ToggleStatusAlways: toggle_status_always(); break;
    case Action::ToggleStatusShowOnFocus: toggle_status_show_on_focus(); break;
    case Action::ResetStatusPosition: reset_status_position(); break;
    case Action::ScreenshotStatusTip:
      if (auto dir = screenshots_dir()) ui.capture_status_tip(path_to_utf8(*dir));
      break;
    case Action::CopyHudText: ui.copy_diag_hud_text(); break;
    case Action::ToggleHudSection:
      // The bound keeps the index inside the four sections. The lock ends with this block, before
      // the window is refreshed, and a number of 4 or more still causes that refresh.
      if (sub < 4) {
        std::lock_guard lock(sections_mutex_);
        sections_[sub] = !sections_[sub];
      }
      refresh_diag_hud(true);
      break;
    case Action::ToggleHudFrozen: diag_frozen_.store(!diag_frozen_.load()), refresh_diag_hud(true); break;
    case Action::ToggleHudTopmost: diag_topmost_.store(!diag_topmost_.load()), refresh_diag_hud(true); break;
    case Action::CopyTooltipText: ui.copy_tooltip_text(); break;
    case Action::ScreenshotTooltip:
      if (auto dir = screenshots_dir()) ui.capture_tooltip(path_to_utf8(*dir));
      break;
    case Action::ToggleStatusFixed: toggle_status_fixed(); break;
    case Action::SetFirstShowMode: set_first_show_mode(sub); break;
    case Action::SetInitialMode: set_initial_state_rule(false, sub); break;
    case Action::SetInitialPunct: set_initial_state_rule(true, sub); break;
    case Action::SetAutoPairRule: set_auto_pair_rule(sub); break;
    case Action::SetBadgeStyle: set_badge_style(sub); break;
    case Action::ToggleColoredMark: {
      const auto st = icon_badge_settings();
      // With no icon settings to invert, the toggle saves true. The same holds for the full-width
      // mark below.
      persist_langbar("colored", st ? !st->colored : true);
      break;
    }
    case Action::ToggleFullWidthMark: {
      const auto st = icon_badge_settings();
      persist_langbar("full_width_mark", st ? !st->full_width_mark : true);
      break;
    }
    case Action::ToggleSizeTierMark: toggle_size_tier_mark(); break;
    case Action::ToggleIconDemo: toggle_icon_demo(); break;
    // These two need the context target, so they go to the dispatcher. It handles both itself and
    // sends back only other ids, so the two functions cannot call each other without end.
    case Action::CandidateMenuOp:
    case Action::CopyText: dispatch_menu_action(action); break;
    default: log::debug(kLogTarget, "handle_menu_action: 未知动作 {}", action.action_id); break;
  }
}

// Leaving Chinese mode can commit what was being typed, and the returned change carries that text.
// An empty text sends nothing, so an idle switch does not disturb the application. The toolbar and
// the candidate window follow once the mode has changed.
void MenuFeature::set_english() {
  const bridge::ModeChange change = core_.set_chinese_mode(false);
  // What keys.commit_on_switch committed reaches the application, as on the hotkey path.
  const auto& push = CoreAccess::parts(core_).push;
  if (!change.committed_text.empty() && push) {
    bridge::push_commit(*push, bridge::encode_insert_text(change.committed_text, std::nullopt, true, false, false, false));
  }
  CoreAccess::notify_toolbar(core_);
  CoreAccess::hide_candidates(core_);
}

// `position` counts in the list of available schemes as it is now, and one past its end is
// ignored. The engine switches first, and a refusal returns before any input, display or setting
// has been touched. The id is saved last; a failed save is logged and the switch still holds for
// this run.
void MenuFeature::select_schema(uint64_t position) {
  engine::EngineManager& engines = core_.engines();
  const std::vector<std::string> ids = engines.available_schemas();
  if (position >= ids.size()) return;
  const std::string& id = ids[position];
  if (!engines.switch_schema(id)) {
    log::warn(kLogTarget, "select_schema: 切换到 {} 失败", id);
    return;
  }
  resources::mount_chaizi_dict(core_);
  resources::mount_comment_dicts(core_);
  CoreAccess::with_input(core_, [&](InputState& s) {
    // Leftover input belongs to the old scheme's codes, so it is dropped in the same section that
    // turns Chinese mode on. No key can be handled between the two.
    resources::drop_input_for_scheme_switch(core_, s);
    s.chinese_mode = true;
  });
  core_.broadcast_status();
  CoreAccess::notify_toolbar(core_);
  CoreAccess::hide_candidates(core_);
  core_.refresh_mode_indicator();
  core_.update_config([&](config::Config& cfg) { cfg.schema.active = id; });
  if (auto saved = resources::save_user_setting(core_, {"schema", "active"}, config::TomlValue::of_text(id)); !saved) {
    log::warn(kLogTarget, "select_schema: 持久化 schema.active 失败: {}", saved.error().message);
  }
}

// `payload` is the place in the menu, which runs opposite to the stored byte. Payload 0 gives byte
// 2 and "smart", 1 gives byte 1 and "general", 2 gives byte 0 and "gb18030". Note that `kTexts` is
// indexed by payload but `kNames` by byte.
void MenuFeature::set_filter_mode(uint64_t payload) {
  if (payload >= 3) return;
  static constexpr std::array<uint8_t, 3> kBytes{2, 1, 0};
  static constexpr std::array<std::string_view, 3> kTexts{"智能模式", "常用字", "全部字符"};
  static constexpr std::array<std::string_view, 3> kNames{"gb18030", "general", "smart"};  // by byte
  const uint8_t byte = kBytes[payload];
  const bool changed = CoreAccess::with_input(core_, [&](InputState& s) {
    if (s.filter_mode == byte) return false;
    s.filter_mode = byte;
    return true;
  });
  // Choosing the mode already in force ends here, with no write to the file and no tip.
  if (!changed) return;
  const std::string_view name = kNames[byte];
  if (auto saved = resources::save_user_setting(core_, {"input", "filter_mode"}, config::TomlValue::of_text(name)); !saved) {
    log::warn(kLogTarget, "set_filter_mode: 持久化 input.filter_mode 失败: {}", saved.error().message);
  }
  core_.update_config([&](config::Config& cfg) { cfg.input.filter_mode = std::string(name); });
  CoreAccess::clear_mode_tip(core_);
  CoreAccess::with_input(core_, [&](InputState& s, const ConfigBundle& cfg) {
    // Candidates already on display were picked by the old filter, so an open composition is
    // looked up again. With an empty one there is no list to refresh.
    if (!s.composition.empty()) CoreAccess::refresh_and_show(core_, s, cfg);
  });
  CoreAccess::show_mode_indicator(core_, std::string(kTexts[payload]));
}

// Input is cleared before the restart is asked for, so that applications are not left showing a
// composition the new process knows nothing about. State is reset under the input section, clients
// are told after it, then the windows are hidden, and the restart callback comes last.
void MenuFeature::restart_service() {
  log::info(kLogTarget, "Restart service requested from menu");
  const bool composing = CoreAccess::with_input(core_, [&](InputState& s) {
    // Any one of the four counts as busy: typed code, preedit, text of a mode, or an exclusive
    // mode. When idle, no clear message is broadcast.
    const bool busy = !s.composition.empty() || !s.preedit.empty() || !s.mode_text.empty() ||
                      s.exclusive_mode != ExclusiveMode::None;
    if (busy) {
      // The modes part resets its own data first, while `exclusive_mode` still says which mode was
      // on.
      CoreAccess::seams(core_).modes->reset_exclusive_modes(s);
      s.exclusive_mode = ExclusiveMode::None;
      CoreAccess::reset_normal_state(core_, s);
    }
    return busy;
  });
  if (composing) {
    if (const auto& push = CoreAccess::parts(core_).push) push->broadcast(bridge::encode_bare(bridge::reply::kClearComposition));
  }
  CoreAccess::hide_candidates(core_);
  CoreAccess::ui(core_).set_toolbar_shown(false);
  if (options_.restart) (void)options_.restart();
}

// Themes and appearance.

void MenuFeature::select_theme(uint64_t position) {
  // The list is read anew at the click, and a position at or past its end does nothing. A failed
  // save is shown as a toast, yet the theme's name is still announced.
  const auto names = resources::list_theme_names(core_);
  if (position >= names.size()) return;
  const auto& [name, display] = names[position];
  if (auto saved = resources::select_theme(core_, name); !saved) {
    report_failed_save(core_, "select_theme", saved.error());
  }
  CoreAccess::show_mode_indicator(core_, "主题: " + display);
}

// 1 is light, 2 is dark, and every other payload becomes 0, which follows the system; 7 therefore
// saves "system". After that, `value` indexes both tables without a further check.
void MenuFeature::set_appearance(uint8_t payload) {
  const uint8_t value = payload == 1 || payload == 2 ? payload : 0;
  CoreResources& res = core_.resources();
  {
    std::lock_guard lock(res.appearance_mutex);
    // Set before the theme is applied below, so the dark or light decision there already sees the
    // new choice. The lock covers just this assignment and is free again during the file write.
    res.appearance = value;
  }
  static constexpr std::array<std::string_view, 3> kStyles{"system", "light", "dark"};
  static constexpr std::array<std::string_view, 3> kTexts{"跟随系统", "亮色", "暗色"};
  if (auto saved = resources::save_user_setting(core_, {"ui", "theme", "style"}, config::TomlValue::of_text(kStyles[value])); !saved) {
    report_failed_save(core_, "set_appearance", saved.error());
  }
  resources::apply_theme(core_, resources::selected_theme_name(core_), resources::effective_dark_mode(core_));
  CoreAccess::show_mode_indicator(core_, std::string(kTexts[value]));
}

// The status tip.

void MenuFeature::hide_status_tip() {
  // Clearing the pending flag goes with hiding the window, so a tip still waiting for a focus
  // change is called off too.
  CoreAccess::host(core_).focus_tip_pending.store(false);
  CoreAccess::ui(core_).hide_status_tip();
  CoreAccess::clear_mode_tip(core_);
}

namespace {

// Reports a failure and returns normally. The callers then update the running configuration
// regardless, so the choice holds until the next reload or start even when it could not be
// written.
void save_status(Coordinator& core, std::string_view key, config::TomlValue value) {
  if (auto saved = resources::save_user_setting(core, {"ui", "status", std::string(key)}, value); !saved) {
    report_failed_save(core, "ui.status." + std::string(key), saved.error());
  }
}

}  // namespace

// The stored word is compared without regard to case, so "ALWAYS" counts as on and turns into
// "temp". Any other word turns into "always".
void MenuFeature::toggle_status_always() {
  const bool always = equals_ignoring_ascii_case(core_.config_snapshot()->config.ui.status.display_mode, "always");
  const std::string next = always ? "temp" : "always";
  save_status(core_, "display_mode", config::TomlValue::of_text(next));
  core_.update_config([&](config::Config& cfg) { cfg.ui.status.display_mode = next; });
  CoreAccess::clear_mode_tip(core_);
  // Going to "temp" takes the standing tip away at once. Going to "always" asks for it after the
  // configuration was updated, since the display mode decides whether it is shown.
  if (always) {
    hide_status_tip();
  } else {
    CoreAccess::show_status_if_always(core_);
  }
}

void MenuFeature::toggle_status_show_on_focus() {
  const bool next = !core_.config_snapshot()->config.ui.status.show_on_focus;
  save_status(core_, "show_on_focus", config::TomlValue::of_bool(next));
  core_.update_config([&](config::Config& cfg) { cfg.ui.status.show_on_focus = next; });
  CoreAccess::clear_mode_tip(core_);
}

// The three keys are saved one by one, and each failure gives its own report. The running
// configuration takes all three in a single update, so no reader sees the new mode with the old
// coordinates.
void MenuFeature::reset_status_position() {
  save_status(core_, "position_mode", config::TomlValue::of_text("follow_caret"));
  save_status(core_, "custom_x", config::TomlValue::of_integer(0));
  save_status(core_, "custom_y", config::TomlValue::of_integer(0));
  core_.update_config([&](config::Config& cfg) {
    cfg.ui.status.position_mode = "follow_caret";
    cfg.ui.status.custom_x = 0;
    cfg.ui.status.custom_y = 0;
  });
  CoreAccess::clear_mode_tip(core_);
}

void MenuFeature::toggle_status_fixed() {
  const bool fixed = equals_ignoring_ascii_case(core_.config_snapshot()->config.ui.status.position_mode, "fixed");
  const std::string next = fixed ? "follow_caret" : "fixed";
  save_status(core_, "position_mode", config::TomlValue::of_text(next));
  core_.update_config([&](config::Config& cfg) { cfg.ui.status.position_mode = next; });
  CoreAccess::clear_mode_tip(core_);
  // Asked for only when the tip has just been fixed: the UI is what knows where the tip stands at
  // this moment. On the way back to the caret no position is needed.
  if (!fixed) CoreAccess::ui(core_).report_status_tip_position();
}

}  // namespace kavelune::coordinator::menu
