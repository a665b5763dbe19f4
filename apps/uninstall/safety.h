// apps/uninstall/safety.h: which folders the uninstaller may delete whole, and which relative
// [localdata] entries stay inside the product's local folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::uninstall {

// A path that came from outside (a registry value, the receipt, a file the installer wrote, the
// environment, the command line) in its one full form (platform::full_path_form): the value every
// check compares and every operation acts on. Where it differs from what was written, the log
// says both. An error when it has none (relative, a device, ".." above the root, a component
// of dots and spaces, a stream name); the caller keeps what was written, which every check
// refuses.
Result<std::filesystem::path> outside_path(std::string_view written);
// outside_path, or the path as written when it has no full form.
std::filesystem::path outside_path_or_written(std::string_view written);

// Why `path` may not be handed to a deletion: it is not in its full form, so a check of it may
// have judged another spelling than the one the system acts on. None when it may.
std::optional<std::string> acting_form_problem(const std::filesystem::path& path);

// The full form, lower case: how two folders are compared.
std::string normalize_for_compare(const std::filesystem::path& path);

// SystemRoot, ProgramFiles, ProgramFiles(x86), ProgramW6432, USERPROFILE, APPDATA, LOCALAPPDATA,
// PUBLIC, TEMP, then WINDIR, ProgramData and ALLUSERSPROFILE (each when set), then the user's
// Desktop, Documents, Downloads, Pictures, Music and Videos.
std::vector<std::string> protected_folders();

// The checks a folder passes before it is deleted with everything in it; the reason of the first
// that fails: "不是绝对路径: {}", "路径含 `..`: {}", the reason it has no full form, "过于靠近驱动器根:
// {}", "命中受保护目录: {}" (the protected folder it equals), "包含受保护目录: {}" (one it holds, such
// as C:\Users holding the profile), judged on its full form and then by identity (a short name,
// or a link or junction on the way, is the same folder), then "路径不是完整形式: {}（完整形式是 {}）"
// (it is not written in that form), "是链接或挂载点: {}" (a link or junction names another folder).
std::optional<std::string> folder_safety_problem(const std::filesystem::path& folder);

// The user data checks: the folder checks, then the [datadir] markers when the manifest lists
// any ("无法读取目录（{}）: {}", "目录非空且不含本产品标志物（{}）: {}").
std::optional<std::string> user_data_problem(const std::filesystem::path& folder);

// Whether `folder` holds the manifest's main program as a file of its own (no manifest: no).
bool holds_main_program(const std::filesystem::path& folder);

// The install folder checks: the folder checks, then whether it is the installation: the folder
// the installer recorded, the receipt it wrote still there, the main program in it. The reason is
// "不是本产品的安装目录（{}）: {}" with "没有安装回执", "卸载信息中没有安装位置", "安装位置是 {}" (the
// recorded folder) or "没有主程序 {}". Judge it before step 3: steps 3 and 4 remove the record.
std::optional<std::string> install_dir_problem(const std::filesystem::path& folder);

// A [localdata] entry as a path relative to the local folder; none when it is unsafe (absolute,
// a drive, "..", a piece of dots and blanks or ending in one, empty).
std::optional<std::filesystem::path> localdata_relative_path(std::string_view entry);

}  // namespace kavelune::uninstall
