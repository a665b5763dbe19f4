// kavelune/coordinator/menu/menu_feature.h: the popup menu and everything the user chooses in
// the service's own windows: the menu model, the menu actions and their entry, candidate
// operations, quick-format ordering, the toolbar's placement, the diagnostics window,
// password-field English, the settings program and folders, screenshots, the language-bar icon,
// themes, per-application rules and the status tip. Installed as the core's menu seam.
//
// Every operation here is called without the input mutex held unless it takes an
// `InputState&`; each lock it takes is released before the next is taken.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/coordinator/menu_seam.h"
#include "kavelune/coordinator/menu/langbar_icon.h"
#include "kavelune/quick/query.h"

namespace kavelune::config {
class TomlValue;
}

namespace kavelune::coordinator {
class Coordinator;
struct ConfigBundle;
}

namespace kavelune::coordinator::menu {

// The popup menu's actions; the number is the action id a menu item carries. 44 marks a
// submenu, 45 a separator, 43 a line of information.
enum class Action : uint8_t {
  SetEnglish = 0, SelectSchema, TogglePunct, ToggleWidth, ToggleS2t, SetFilterMode, SelectTheme, SetAppearance,
  ToggleToolbar, ReloadConfig, RestartService, OpenUserDataDir, OpenAppDir, OpenLogDir, OpenDictManager,
  OpenSettings, About, ScreenshotAllToFile, ScreenshotCandidateToClipboard, ToggleDiagHud, TogglePasswordSuppress,
  ToggleStatusAlways, ToggleStatusShowOnFocus, ResetStatusPosition, ScreenshotStatusTip, CopyHudText,
  ToggleHudSection, ToggleHudFrozen, ToggleHudTopmost, CopyTooltipText, ScreenshotTooltip, ToggleStatusFixed,
  SetFirstShowMode, SetInitialMode, SetInitialPunct, SetAutoPairRule, SetBadgeStyle, ToggleColoredMark,
  ToggleSizeTierMark, ToggleFullWidthMark, ToggleIconDemo, CandidateMenuOp, CopyText,
  Label = 43, Submenu = 44, Separator = 45,
};

// What the feature needs of the process around the core; every field may be left empty.
struct MenuOptions {
  // Starts one of the service's own programs in the user's session, each argument on its own;
  // none: the platform's detached start.
  std::function<Result<void>(const std::filesystem::path& program, const std::vector<std::string>& args)> start_program;
  // The running program's file; none: the platform's answer.
  std::function<Result<std::filesystem::path>()> executable_path;
  // Sends one request on the restart channel; false when there is none.
  std::function<bool()> restart;
  std::optional<std::filesystem::path> logs_dir;
  std::optional<bool> dev_variant;  // none: the process's variant
  std::string version = "0.110.3";  // shown in the about item
  // Draws the language-bar icon; none: the icon memory is not available.
  std::shared_ptr<IconRenderer> icon_renderer;
};

// A quick-input candidate's place: its kind, its format id and how many candidates of the same
// kind come before it in the list.
struct QuickFormatPlace {
  uint8_t kind = 0;
  std::string id;
  size_t ordinal = 0;
};

// "quick:" + kind + ":" + id; none for anything else.
std::optional<std::pair<uint8_t, std::string>> parse_quick_prefix(std::string_view cand_id);
// 0 "date" .. 4 "calc"; 255 for any other name.
uint8_t quick_kind_from_name(std::string_view name);
std::string_view quick_kind_name_of(uint8_t kind);

// The target of a candidate operation on the locked state; none without candidates, in an
// exclusive mode other than the special one, or without a code.
struct CandidateOpTarget {
  std::string schema;
  std::string code;
  std::string input;
  bool exclusive = false;
  uint8_t engine_kind = 255;
};

// The settings program's extra arguments, "--key=value" pieces (values with white space
// quoted) joined by one space; pairs without a value are left out.
std::string format_setting_args(const std::vector<std::pair<std::string, std::string>>& pairs);
// The same as separate arguments, for a program started without a command line to split.
using host::setting_arguments;
// The settings program beside the service: its stem with "kavelune_input" replaced by
// "kavelune_setting", then ".exe".
std::filesystem::path settings_program_path(const std::filesystem::path& service_exe);

class MenuFeature final : public host::MenuSeam {
 public:
  MenuFeature(Coordinator& core, MenuOptions options);
  ~MenuFeature() override;

  // MenuSeam.
  std::vector<view::MenuItem> build_menu_model() override;
  void run_menu_action(const host::MenuAction& action) override { dispatch_menu_action(action); }
  void candidate_op(uint8_t op, uint32_t row) override;
  void candidate_op_locked(InputState& s, const ConfigBundle& cfg, uint8_t op, size_t row) override;
  void refresh_diag_hud() override { refresh_diag_hud(false); }
  void refresh_diag_hud_with(const InputState& s) override;
  void place_toolbar(const InputState& s) override;
  // The same by work that holds no input state (the start-up step).
  void place_toolbar();
  void publish_langbar_icon() override;
  void publish_langbar_icon(const bridge::StatusUpdateData& status) override;
  // Draws and publishes the icon images for `status`; true when a new set was published.
  bool render_langbar_icons(const bridge::StatusUpdateData& status);
  bool diag_snapshot_on() override { return diag_on_.load(); }

  // The menu-action entry: closes an open menu, runs the action and releases the tips' holds.
  void dispatch_menu_action(const host::MenuAction& action);
  void handle_menu_action(const host::MenuAction& action);

  // The context menus of the candidate rows, the status tip, the content tip and the
  // diagnostics window; none for a row that is not there.
  struct ContextMenu {
    std::vector<view::MenuItem> items;
    size_t index = 0;  // the candidate's place in the list
    std::string text;
  };
  std::optional<ContextMenu> candidate_context_menu(size_t row);
  std::vector<view::MenuItem> status_tip_menu();
  std::vector<view::MenuItem> tooltip_menu();
  std::vector<view::MenuItem> diag_hud_menu();

  std::string focused_process_name();
  std::optional<IconSettings> icon_badge_settings();
  // Takes the `ui.langbar` style of the current snapshot; when it differs from the icon's, the
  // icon is drawn and published again. True when something changed.
  bool apply_langbar_icon_config();

  // Quick-format adjustments as the quick-input candidates order them.
  void load_quick_format_order();
  quick::QuickAdjustments quick_adjustments() const;

  // Diagnostics window.
  void refresh_diag_hud(bool force);

  // The remembered toolbar positions (from state.toml at start) and the toolbar's move.
  void toolbar_moved(int32_t x, int32_t y);

  void open_settings(std::optional<std::string_view> page, const std::vector<std::string>& extra);
  bool open_settings_page(std::optional<std::string_view> page, const std::vector<std::string>& extra) override {
    open_settings(page, extra);
    return true;
  }
  // The settings program beside the service; none when it is not there.
  std::optional<std::filesystem::path> settings_program() const;
  // The program's name and version, as the about item and its toast show them.
  std::string about_text() const;
  void about();
  void open_dir(const std::optional<std::filesystem::path>& dir);
  std::optional<std::filesystem::path> screenshots_dir();
  Result<std::filesystem::path> executable() const;

  void select_theme(uint64_t position);
  void set_appearance(uint8_t payload);

  // The status tip while it is set to stay, and its hiding.
  void hide_status_tip();

  // The candidate a context menu was opened on (its index in the list) and its text.
  void set_context_target(size_t index, std::string text);

  const MenuOptions& options() const { return options_; }
  bool dev_variant() const;

 private:
  friend std::shared_ptr<MenuFeature> install(Coordinator& core, MenuOptions options);
  void set_english();
  void select_schema(uint64_t position);
  void set_filter_mode(uint64_t payload);
  void restart_service();
  void quick_format_op(uint8_t op, size_t row);
  void toggle_diag_hud();
  void toggle_password_suppress();
  void push_config_item(uint64_t token, std::string_view name, bool on);
  void send_diag_snapshot(view::UiSink& ui, bool ime_active, bool has_edit_ctx);
  void place_toolbar_on(view::UiSink& ui);
  void set_first_show_mode(uint8_t payload);
  void set_auto_pair_rule(uint8_t payload);
  void set_initial_state_rule(bool punct, uint8_t payload);
  void toggle_status_always();
  void toggle_status_show_on_focus();
  void reset_status_position();
  void toggle_status_fixed();
  void set_badge_style(uint8_t style);
  void persist_langbar(std::string_view key, bool value);
  void persist_langbar_text(std::string_view key, std::string_view value);
  // Stores one `ui.langbar` key in the user configuration, reloads, and the icon follows.
  void persist_langbar_icon_config(std::string_view key, const config::TomlValue& value);
  void toggle_size_tier_mark();
  void toggle_icon_demo();
  void after_ui_change_hold_release();
  std::optional<QuickFormatPlace> candidate_quick_format(const InputState& s, size_t index) const;
  std::optional<CandidateOpTarget> candidate_op_target(const InputState& s);

  Coordinator& core_;
  MenuOptions options_;

  std::atomic<bool> diag_on_{false};
  std::atomic<bool> diag_frozen_{false};
  std::atomic<bool> diag_topmost_{false};
  std::mutex sections_mutex_;
  std::array<bool, 4> sections_{true, true, true, true};

  std::mutex toolbar_key_mutex_;
  std::optional<std::string> toolbar_key_;
  std::mutex toolbar_positions_mutex_;
  std::map<std::string, std::pair<int32_t, int32_t>> toolbar_positions_;


  std::mutex context_mutex_;
  size_t context_index_ = 0;
  std::string context_text_;

  std::shared_ptr<IconState> icon_;  // none: no icon memory
  std::shared_ptr<std::atomic<uint64_t>> demo_generation_ = std::make_shared<std::atomic<uint64_t>>(0);
};

// Builds the feature, installs it as the core's menu seam, loads the quick-format order and
// the remembered toolbar positions. The core must outlive nothing of it: the feature holds the
// core by reference and is owned by the core's seams.
std::shared_ptr<MenuFeature> install(Coordinator& core, MenuOptions options = {});

// The feature installed in `core`, or null.
MenuFeature* feature_of(Coordinator& core);

// The installed feature's `apply_langbar_icon_config`; nothing without the feature or an icon.
// The configuration reload calls it.
void apply_langbar_icon_config(Coordinator& core);

// Named menu commands ("toggle_mode", "toggle_width", "toggle_punct", "switch_engine",
// "toggle_s2t") are the core's own `handle_menu_command`.

}  // namespace kavelune::coordinator::menu
