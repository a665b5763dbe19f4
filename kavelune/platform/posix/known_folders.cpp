#include "kavelune/platform/known_folders.h"

#include "kavelune/base/utf8.h"
#include "kavelune/platform/env.h"

namespace kavelune::platform {
namespace {

// A variable that holds an absolute path. A relative one would move with the current folder,
// which is why the XDG rules say to ignore it; HOME is held to the same rule.
std::optional<std::filesystem::path> absolute_path_in(std::string_view variable) {
  const Result<std::optional<std::string>> value = get_env(variable);
  if (!value || !*value || (*value)->empty()) return std::nullopt;
  std::filesystem::path path = path_from_utf8(**value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> xdg_folder(std::string_view variable, const char* under_home) {
  if (auto folder = absolute_path_in(variable)) return folder;
  if (auto home = absolute_path_in("HOME")) return *home / ".local" / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_folder() { return xdg_folder("XDG_DATA_HOME", "share"); }

std::optional<std::filesystem::path> local_app_data_folder() { return xdg_folder("XDG_STATE_HOME", "state"); }

}  // namespace kavelune::platform
