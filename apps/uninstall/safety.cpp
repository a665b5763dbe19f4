#include "apps/uninstall/safety.h"

#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/registry_ops.h"
#include "apps/uninstall/system.h"
#include "apps/uninstall/uninstall_log.h"
#include "kavelune/base/confined_path.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/windows_path.h"

namespace kavelune::uninstall {
namespace {

std::string shown(const std::filesystem::path& path) { return path_to_utf8(path); }

// The same folder by identity (volume and file index on Windows, device and inode elsewhere):
// spellings no text comparison sees, a short name (C:\Users\JOHNSM~1) or a link or junction on
// the way (C:\Documents and Settings\<u>), still reach the protected folder.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// `folder` by identity, or one of the folders above it: "命中受保护目录: {}" or "包含受保护目录: {}".
std::optional<std::string> protected_by_identity(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& protected_list) {
  for (const std::string& p : protected_list) {
    std::filesystem::path at = outside_path_or_written(p);
    if (same_folder(at, folder)) return fmt::format("命中受保护目录: {}", p);
    for (at = at.parent_path(); at.has_relative_path(); at = at.parent_path()) {
      if (same_folder(at, folder)) return fmt::format("包含受保护目录: {}", p);
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> outside_path(std::string_view written) {
  auto full = platform::full_path_form(written);
  if (!full) return std::unexpected(full.error());
  std::filesystem::path out = path_from_utf8(*full);
  // The native build's stand-ins are "/" paths; a drive path there names nothing of the host's.
  if (!out.is_absolute()) return fail("不是完整路径: {}", written);
  if (*full != written) log_path_form(written, *full);
  return out;
}

std::filesystem::path outside_path_or_written(std::string_view written) {
  auto full = outside_path(written);
  return full ? *full : path_from_utf8(written);
}

std::optional<std::string> acting_form_problem(const std::filesystem::path& path) {
  const std::string text = shown(path);
  auto full = platform::full_path_form(text);
  if (!full) return full.error().message;
  if (*full != text || !path.is_absolute()) return fmt::format("路径不是完整形式: {}（完整形式是 {}）", text, *full);
  return std::nullopt;
}

std::string normalize_for_compare(const std::filesystem::path& path) {
  return platform::windows_compare_form(path_to_utf8(path));
}

std::vector<std::string> protected_folders() {
  std::vector<std::string> out;
  for (std::string_view name : {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "USERPROFILE",
                                "APPDATA", "LOCALAPPDATA", "PUBLIC", "TEMP", "WINDIR", "ProgramData",
                                "ALLUSERSPROFILE"}) {
    if (auto value = env_text(name); value && !value->empty()) out.push_back(*value);
  }
  if (auto profile = env_text("USERPROFILE"); profile && !profile->empty()) {
    for (std::string_view child : {"Desktop", "Documents", "Downloads", "Pictures", "Music", "Videos"}) {
      out.push_back(shown(path_from_utf8(*profile) / child));
    }
  }
  return out;
}

std::optional<std::string> folder_safety_problem(const std::filesystem::path& folder) {
  const std::string text = shown(folder);
  if (!folder.is_absolute()) return fmt::format("不是绝对路径: {}", text);
  for (const auto& part : folder) {
    if (part == "..") return fmt::format("路径含 `..`: {}", text);
  }
  // Judged in the form the system acts on: "C:\Users\Me\." and "C:\Users\\Me" are the profile.
  auto full = platform::full_path_form(text);
  if (!full) return full.error().message;
  size_t components = 0;
  for (const auto& part : path_from_utf8(*full)) {
    if (!part.empty()) ++components;
  }
  if (components < 3) return fmt::format("过于靠近驱动器根: {}", text);
  const std::string form = platform::windows_compare_form(*full);
  const std::vector<std::string> protected_list = protected_folders();
  for (const std::string& p : protected_list) {
    if (platform::windows_compare_form(p) == form) return fmt::format("命中受保护目录: {}", p);
  }
  // A folder that holds a protected one (C:\Users holds every profile) is no product's folder.
  for (const std::string& p : protected_list) {
    if (platform::is_strictly_inside(p, *full)) return fmt::format("包含受保护目录: {}", p);
  }
  if (auto problem = protected_by_identity(folder, protected_list)) return problem;
  // What is deleted is what was judged: another spelling of it is refused.
  if (auto problem = acting_form_problem(folder)) return problem;
  if (platform::entry_kind(folder) == platform::EntryKind::Link) return fmt::format("是链接或挂载点: {}", text);
  return std::nullopt;
}

std::optional<std::string> user_data_problem(const std::filesystem::path& folder) {
  if (auto problem = folder_safety_problem(folder)) return problem;
  const auto& datadir = meta::manifest().datadir;
  if (!datadir || datadir->markers.empty()) return std::nullopt;
  auto entries = platform::list_directory(folder);
  if (!entries) return fmt::format("无法读取目录（{}）: {}", platform::os_error_text(entries.error()), shown(folder));
  if (entries->empty()) return std::nullopt;
  std::string joined;
  for (const std::string& marker : datadir->markers) {
    if (platform::path_exists(folder / path_from_utf8(marker))) return std::nullopt;
    joined += (joined.empty() ? "" : " / ") + marker;
  }
  return fmt::format("目录非空且不含本产品标志物（{}）: {}", joined, shown(folder));
}

bool holds_main_program(const std::filesystem::path& folder) {
  if (!meta::has_manifest()) return false;
  const std::string& main_exe = meta::manifest().app.main_exe;
  return is_portable_file_name(main_exe) &&
         platform::entry_kind(folder / path_from_utf8(main_exe)) == platform::EntryKind::File;
}

std::optional<std::string> install_dir_problem(const std::filesystem::path& folder) {
  if (auto problem = folder_safety_problem(folder)) return problem;
  // What the installer left behind says where it installed; a copy of this program, or of the
  // main program, in some folder of the user's makes no installation of it.
  const auto not_ours = [&](const std::string& why) {
    return fmt::format("不是本产品的安装目录（{}）: {}", why, shown(folder));
  };
  if (!reg_read_string(platform::RegistryRoot::LocalMachine, meta::app_key_path(), "Receipt")) {
    return not_ours("没有安装回执");
  }
  auto location = reg_read_string(platform::RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation");
  if (!location || trim(*location).empty()) return not_ours("卸载信息中没有安装位置");
  if (platform::windows_compare_form(*location) != normalize_for_compare(folder)) {
    return not_ours("安装位置是 " + *location);
  }
  if (!holds_main_program(folder)) return not_ours("没有主程序 " + meta::manifest().app.main_exe);
  return std::nullopt;
}

std::optional<std::filesystem::path> localdata_relative_path(std::string_view entry) {
  std::string text(entry);
  for (char& ch : text) {
    if (ch == '\\') ch = '/';
  }
  if (text.starts_with('/')) return std::nullopt;
  std::filesystem::path out;
  size_t pieces = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece(trim(std::string_view(text).substr(start, end - start)));
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == ".." || piece.find(':') != std::string::npos) return std::nullopt;
    if (piece.find_first_not_of(". ") == std::string::npos) return std::nullopt;
    if (piece.back() == '.' || piece.back() == ' ') return std::nullopt;
    // One ordinary component: nothing the platform would split or read as a root.
    const std::filesystem::path component = path_from_utf8(piece);
    if (component.has_root_name() || component.has_root_directory() || std::distance(component.begin(), component.end()) != 1) {
      return std::nullopt;
    }
    out /= component;
    ++pieces;
  }
  if (pieces == 0) return std::nullopt;
  return out;
}

}  // namespace kavelune::uninstall
