// kavelune/config/data_dirs.h: where the service keeps its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/platform/env.h"

namespace kavelune::config {

// The outside facts the folders are built from, as values so that tests can give fakes.
struct DataDirSources {
  platform::EnvReader env;
  std::function<std::optional<std::filesystem::path>()> executable_path;
  // The roaming and the local application-data roots of the user.
  std::function<std::optional<std::filesystem::path>()> roaming_app_data;
  std::function<std::optional<std::filesystem::path>()> local_app_data;
};

// The process environment, the running program and the known folders of the platform.
DataDirSources process_data_dir_sources();

// Readiness of the user data folder, which the service start waits for.
struct DataDirStatus {
  enum class Kind : uint8_t { Portable, CustomDir, RoamingUnavailable, RoamingMissing, ConfigPending, Ready };
  Kind kind = Kind::RoamingUnavailable;
  // Portable: the portable data folder; CustomDir: the custom folder; RoamingMissing: the
  // roaming root; ConfigPending and Ready: the roaming user data folder. Empty otherwise.
  std::filesystem::path dir;
  bool dir_exists = false;   // Ready only
  bool file_exists = false;  // Ready only

  bool is_ready() const { return kind == Kind::Portable || kind == Kind::CustomDir || kind == Kind::Ready; }
  friend bool operator==(const DataDirStatus&, const DataDirStatus&) = default;
};

// The structured debug form: `RoamingUnavailable`, `Portable("C:\\x")`,
// `Ready { dir: "...", dir_exists: true, file_exists: false }`; `alternate` puts one field per line.
std::string format_data_dir_status(const DataDirStatus& status, bool alternate = false);

// The folders of one process. The variant, portable mode and the custom user data folder are
// each decided on first use, once, thread-safely; the folders built on them are worked out
// afresh on every call, each root as `data_root` (data_roots.h) answers for it: a root that is a
// link is the folder it names. Nothing here creates a folder except `custom_data_dir`.
class DataDirs {
 public:
  explicit DataDirs(DataDirSources sources);

  bool is_dev_variant() const;
  bool is_portable_mode() const;
  std::optional<std::filesystem::path> custom_data_dir() const;

  std::optional<std::filesystem::path> app_dir() const;
  std::optional<std::filesystem::path> portable_user_data_dir() const;
  std::optional<std::filesystem::path> user_data_dir() const;
  std::optional<std::filesystem::path> local_data_dir() const;
  std::optional<std::filesystem::path> system_data_dir() const;
  std::optional<std::filesystem::path> logs_dir() const;
  std::optional<std::filesystem::path> cache_dir() const;

  // APP_DIR, USER_DATA, LOCAL_DATA (exact case) as text; none for any other name.
  std::optional<std::string> resolve_dir_variable(std::string_view name) const;
  // The user's copy of a resource first, else the system's; `label` only tags the log line.
  std::optional<std::filesystem::path> resolve_resource_path(const std::optional<std::filesystem::path>& system_base,
                                                             const std::optional<std::string>& subfolder,
                                                             std::string_view file_name,
                                                             std::string_view label) const;
  DataDirStatus data_dir_status() const;

 private:
  std::string product_folder_name() const;
  std::optional<std::filesystem::path> read_custom_data_dir() const;

  DataDirSources sources_;
  mutable std::once_flag variant_once_, portable_once_, custom_once_;
  mutable bool dev_variant_ = false;
  mutable bool portable_ = false;
  mutable std::optional<std::filesystem::path> custom_;
};

// The process's own folders, built from `process_data_dir_sources` on first use.
const DataDirs& process_data_dirs();

// The same operations on `process_data_dirs()`.
bool is_portable_mode();
std::optional<std::filesystem::path> custom_data_dir();
std::optional<std::filesystem::path> app_dir();
std::optional<std::filesystem::path> portable_user_data_dir();
std::optional<std::filesystem::path> user_data_dir();
std::optional<std::filesystem::path> local_data_dir();
std::optional<std::filesystem::path> system_data_dir();
std::optional<std::filesystem::path> logs_dir();
std::optional<std::filesystem::path> cache_dir();
std::optional<std::string> resolve_dir_variable(std::string_view name);
std::optional<std::filesystem::path> resolve_resource_path(const std::optional<std::filesystem::path>& system_base,
                                                           const std::optional<std::string>& subfolder,
                                                           std::string_view file_name, std::string_view label);
DataDirStatus data_dir_status();

// The log line of a resource found in the user folder: info when it overrides a system file,
// debug otherwise.
void log_resource_choice(std::string_view label, std::string_view file_name, const std::filesystem::path& chosen,
                         bool overrides);

// Reads a datadir.conf text: the folder it names, or none when the text is not usable (empty,
// not absolute, a ".." component, a drive or share root, or the user's profile folder itself,
// which the uninstaller would otherwise empty). `profile` is the user's profile folder as text.
std::optional<std::filesystem::path> parse_datadir_conf(std::string_view text, std::optional<std::string_view> profile);

}  // namespace kavelune::config
