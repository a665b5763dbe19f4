// kavelune/coordinator/resources/themes.h: light or dark, the theme folders, applying a theme by
// name (falling back to "default" for this time only) and listing the installed themes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/platform/user_registry.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

struct ThemeEntry {
  std::string name;  // the theme's folder name
  std::string display_name;
  bool builtin = false;  // a theme of the installation's folder
  friend bool operator==(const ThemeEntry&, const ThemeEntry&) = default;
};

// "dark" 2, "light" 1, anything else 0 (follow the system), trimmed and lower-cased.
uint8_t parse_appearance(std::string_view style);

// Whether the apps setting `AppsUseLightTheme` asks for dark: a 4-byte DWORD (little- or
// big-endian) of 0. Anything else, a missing value included, is light.
bool dark_from_apps_use_light_theme(const std::optional<platform::RegistryValue>& value);
bool system_prefers_dark();

// The appearance override decides; 0 asks the system.
bool effective_dark_mode(Coordinator& c);
// The user's "themes" folder, then the installation's.
std::vector<std::filesystem::path> theme_roots(Coordinator& c);

// Loads `name` (else "default") in the light or dark palette and sends it to the UI thread;
// with no theme that loads the UI keeps what it shows.
void apply_theme(Coordinator& c, const std::string& name, bool dark);

std::vector<ThemeEntry> scan_themes(Coordinator& c);
std::vector<std::pair<std::string, std::string>> list_theme_names(Coordinator& c);
std::string selected_theme_name(Coordinator& c);
// Makes `name` the selected theme: applied at once in the current light or dark palette, then
// saved as ui.theme.name; the error is the save's (the theme is applied either way).
Result<void> select_theme(Coordinator& c, const std::string& name);

}  // namespace kavelune::coordinator::resources
