// apps/uninstall/meta.h: the install manifest and logo held for the run, and the two paths every
// flow needs: where the product is installed and where its user data lives.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/uninstall/manifest.h"
#include "kavelune/base/result.h"

namespace kavelune::uninstall::meta {

// Reads the archive appended to the running program's file, parses its manifest and stores the
// manifest and logo. Errors: "无法打开自身归档: {}", "自身归档头部不含运行期清单", the manifest's
// own. A second call keeps what the first stored.
Result<void> init();
// The same from a given file (tests, and the stand-in installer's checks).
Result<void> init_from(const std::filesystem::path& file);

// Stores a manifest directly; false when one is stored already (set once).
bool store_manifest(AppManifest manifest);
bool store_logo(std::string bytes);
bool has_manifest();

// Stops the program with "manifest 未初始化：启动时必须先调用 meta::init" when nothing is stored.
const AppManifest& manifest();
const std::string& app_id();
const std::string& display_name();
const std::vector<std::string>& process_names();
std::string user_data_label();
const std::optional<LocalDataInfo>& local_data();
std::string state_files_hint();
std::optional<std::string> logo_bytes();

// The uninstall entry's InstallLocation; else "<ProgramFiles>\<id>". Whether that folder is an
// installation is install_dir_problem's question (safety.h). These four come in their full form
// (outside_path, safety.h), or as written when they have none.
std::filesystem::path install_dir();
std::filesystem::path data_dir();
std::filesystem::path local_app_data_root();
std::filesystem::path roaming_app_data_root();
// The data-directory file's path when the manifest has [datadir].
std::optional<std::filesystem::path> data_dir_conf_path();

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\<display_name>".
std::string uninstall_key_path();
// "Software\<id>".
std::string app_key_path();

// Tests only: empties both slots so that a test can store its own manifest.
void reset_for_test();

}  // namespace kavelune::uninstall::meta
