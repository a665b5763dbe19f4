// apps/uninstall/manifest.h: the install manifest, a TOML document shared with the installer,
// mapped into plain records. Every key of the format is type-checked; only some are used here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::uninstall {

struct AppInfo {
  std::string id;
  std::string display_name;
  std::string version;
  std::string publisher;
  std::string description;
  std::string main_exe;
  std::string setting_exe;
  std::string start_menu_folder;
  std::string window_title;
  std::string url_protocol;
  std::string agreement_url;
  std::string portable_marker = "portable_mode";
  std::vector<std::string> process_names;
  std::vector<std::string> acl_dlls;
  std::vector<std::string> legacy_files;
  std::vector<std::string> legacy_dirs;
};

struct WinSize {
  int32_t w = 0;
  int32_t h = 0;
  friend bool operator==(const WinSize&, const WinSize&) = default;
};

struct UiInfo {
  WinSize install_win{520, 490};
  WinSize uninstall_win{480, 440};
};

struct ThemeInfo {
  std::string accent, accent_hover, accent_pressed, bg_primary, bg_secondary, text_primary, text_secondary,
      text_muted, success, error, warning, border, divider, track;
};

struct PathsInfo {
  std::string install = "%ProgramFiles%\\{id}";
  std::string portable = "%USERPROFILE%\\{id}";
  std::string data = "%APPDATA%\\{id}";
};

struct StringsInfo {
  std::string data_dir_hint, mode_hint, agreement_text, user_data_label, cache_label, delete_data_confirm;
};

struct ImeInfo {
  std::string clsid, profile_guid, lang_id, dll_x64, dll_x86;
  bool sweep_residue = false;
  std::string system_subdir;
};

struct FontInfo {
  std::string file, display_name, source_rel;
};

struct AutoStartInfo {
  bool enabled = true;
  std::string exe, args;
};

enum class ShortcutLocation { StartMenu, Desktop };

struct ShortcutInfo {
  std::string target, name;
  ShortcutLocation location = ShortcutLocation::StartMenu;
  std::string description;
};

struct StartupInfo {
  bool prestart = false;
  std::string exe;
};

struct DataDirInfo {
  std::string conf_file = "datadir.conf";
  std::vector<std::string> markers;
};

struct LocalDataInfo {
  std::vector<std::string> cache_dirs;
  std::vector<std::string> state_files;
  bool remove_dir_when_empty = false;
};

struct AppManifest {
  AppInfo app;
  UiInfo ui;
  ThemeInfo theme;
  PathsInfo paths;
  StringsInfo strings;
  std::optional<ImeInfo> ime;
  std::vector<FontInfo> font;
  std::optional<AutoStartInfo> autostart;
  std::vector<ShortcutInfo> shortcut;
  std::optional<StartupInfo> startup;
  std::optional<DataDirInfo> datadir;
  std::optional<LocalDataInfo> localdata;
};

// The manifest section's bytes to a record. Errors: "Manifest is not valid UTF-8: {}" and
// "Failed to parse manifest: {}" with the reader's message (position, source line and caret when
// the place is known, then the description). Names the uninstaller builds paths and keys from
// are checked too: `id` and `display_name` must be non-empty without "\" or "/", each
// `process_names` entry of [A-Za-z0-9._-], each `acl_dlls` entry a bare file name.
Result<AppManifest> parse_manifest(std::string_view bytes);

}  // namespace kavelune::uninstall
