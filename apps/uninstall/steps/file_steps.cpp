// Steps 5 and 6: program files, user data and the product's local caches.
#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/removal.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return path_to_utf8(path); }

// remove_tree_thoroughly, with a warning for each link it left.
void remove_thoroughly(const fs::path& folder, StepProgress& progress) {
  std::vector<fs::path> kept;
  remove_tree_thoroughly(folder, &kept);
  for (const fs::path& link : kept) progress.report_warning(kept_link_warning(link));
}

class RemoveProgramFilesStep final : public UninstallStep {
 public:
  std::string name() const override { return "正在删除程序文件..."; }
  Result<void> run(const StepEnv& env, StepProgress& progress) const override {
    const fs::path& d = env.options->install_dir;
    if (!platform::path_exists(d)) return {};
    // A folder that is not this product's installation (a drive root, C:\Users, the folder of a
    // stray copy) is left whole.
    if (env.install_problem) {
      progress.report_warning(
          fmt::format("程序目录未删除（路径未通过安全检查：{}），请手动确认后自行删除：{}", *env.install_problem, shown(d)));
      return {};
    }
    std::vector<std::string> names;
    for (const std::string& process : meta::process_names()) names.push_back(process + ".exe");
    for (const std::string& dll : meta::manifest().app.acl_dlls) {
      if (std::find(names.begin(), names.end(), dll) == names.end()) names.push_back(dll);
    }
    for (const std::string& listed : names) {
      const fs::path p = d / path_from_utf8(listed);
      // A name Windows would read as another ("kv.exe." is kv.exe) is not moved aside as this one;
      // the folder's removal takes what is there.
      if (acting_form_problem(p)) continue;
      // A link of such a name is never moved aside; the removal of the folder takes it as a link.
      const platform::EntryKind kind = platform::entry_kind(p);
      if (kind == platform::EntryKind::Missing || kind == platform::EntryKind::Link || platform::delete_file(p) == 0) {
        continue;
      }
      const fs::path aside = d / path_from_utf8(fmt::format("{}.old_{:08x}", listed, sys().random_u32()));
      schedule_removal_at_reboot(platform::rename_path(p, aside) == 0 ? aside : p);
    }
    const fs::path data = d / "data";
    if (platform::path_exists(data) && platform::remove_tree(data) != 0) {
      progress.report_warning(fmt::format("数据目录未能删除: {}", shown(data)));
    }
    if (platform::path_exists(d / "uninstall.exe")) platform::delete_file(d / "uninstall.exe");
    if (auto entries = platform::list_directory(d)) {
      for (const platform::DirEntry& entry : *entries) {
        if (entry.kind == platform::EntryKind::Link) continue;
        const std::string file = shown(entry.path.filename());
        if (file.find(".old_") == std::string::npos && !file.ends_with(".bak")) continue;
        if (platform::delete_file(entry.path) != 0) schedule_removal_at_reboot(entry.path);
      }
    }
    std::vector<fs::path> kept;
    if (platform::remove_tree(d) != 0) remove_tree_thoroughly(d, &kept);
    for (const fs::path& link : kept) progress.report_warning(kept_link_warning(link));
    // Left are the running program and what is queued for the restart (a data folder that
    // resisted included), which the cleanup copy takes or queues again; a link that stayed keeps
    // the folder, and the program with it, for the user to see.
    if (env.findings && kept.empty()) env.findings->install_folder_removed = true;
    return {};
  }
};

std::string backup_stamp() {
  const LocalTime now = local_now();
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", now.year, now.month, now.day, now.hour, now.minute,
                     now.second);
}

void remove_user_data(const fs::path& u, const UninstallOptions& o, StepProgress& progress) {
  if (auto problem = user_data_problem(u)) {
    progress.report_warning(
        fmt::format("用户数据目录未删除（路径未通过安全检查：{}），请手动确认后自行删除：{}", *problem, shown(u)));
    return;
  }
  if (o.backup_to_desktop) {
    const fs::path destination = outside_path_or_written(env_text("USERPROFILE").value_or("")) / "Desktop" /
                                 path_from_utf8(fmt::format("{}_Backup_{}", meta::app_id(), backup_stamp()));
    std::vector<fs::path> skipped;
    auto copied = copy_tree(u, destination, &skipped);
    // What a link pointed at is not in the copy, and the link goes with the folder.
    for (const fs::path& link : skipped) progress.report_warning(fmt::format("备份未包含链接（未复制它指向的内容）: {}", shown(link)));
    if (!copied) {
      // Without a copy the data would be gone for good: it stays where it is.
      progress.report_warning(
          fmt::format("备份用户数据到桌面失败，用户数据目录已保留: {}: {}", copied.error().message, shown(u)));
      return;
    }
  }
  if (const uint32_t code = platform::remove_tree(u); code != 0) {
    progress.report_warning(fmt::format("用户数据目录未能删除 {}: {}", shown(u), platform::os_error_text(code)));
  }
}

void remove_local_data(const UninstallOptions& o, StepProgress& progress) {
  const auto& local = meta::local_data();
  const fs::path base = meta::local_app_data_root() / path_from_utf8(meta::app_id());
  if (!local || !platform::path_exists(base)) return;
  std::vector<std::string> selected;
  if (o.clear_cache) selected.insert(selected.end(), local->cache_dirs.begin(), local->cache_dirs.end());
  if (o.delete_user_data) selected.insert(selected.end(), local->state_files.begin(), local->state_files.end());
  std::vector<std::string> unsafe;
  for (const std::string& entry : selected) {
    const std::optional<fs::path> relative = localdata_relative_path(entry);
    if (!relative) {
      unsafe.push_back(entry);
      continue;
    }
    const fs::path target = base / *relative;
    if (acting_form_problem(target)) {
      unsafe.push_back(entry);
      continue;
    }
    // A link on the way, the product's folder itself included, would lead the removal out of it:
    // to wherever someone who can write there chose, while this program may run elevated.
    if (const auto link = platform::first_link_below(meta::local_app_data_root(), target); link && *link != target) {
      progress.report_warning(fmt::format("跳过经由链接的 [localdata] 条目 {}: {}", debug_quoted(entry), shown(*link)));
      continue;
    }
    switch (platform::entry_kind(target)) {
      case platform::EntryKind::Missing:
        break;
      case platform::EntryKind::Directory:
        if (platform::remove_tree(target) != 0) remove_thoroughly(target, progress);
        break;
      case platform::EntryKind::Link:
        if (platform::remove_tree(target) != 0) progress.report_warning(kept_link_warning(target));
        break;
      case platform::EntryKind::File:
        if (platform::delete_file(target) != 0) schedule_removal_at_reboot(target);
        break;
    }
  }
  if (local->remove_dir_when_empty && !selected.empty() && platform::entry_kind(base) == platform::EntryKind::Directory) {
    platform::remove_empty_directory(base);
  }
  for (const std::string& entry : unsafe) {
    progress.report_warning(fmt::format("跳过不安全的 [localdata] 条目 {}", debug_quoted(entry)));
  }
}

class RemoveUserDataStep final : public UninstallStep {
 public:
  std::string name() const override { return "正在清理用户数据..."; }
  Result<void> run(const StepEnv& env, StepProgress& progress) const override {
    const UninstallOptions& o = *env.options;
    if (o.keep_user_data) return {};
    if (o.delete_user_data && platform::path_exists(env.data_dir)) remove_user_data(env.data_dir, o, progress);
    remove_local_data(o, progress);
    return {};
  }
};

}  // namespace

std::unique_ptr<UninstallStep> make_remove_program_files_step() { return std::make_unique<RemoveProgramFilesStep>(); }
std::unique_ptr<UninstallStep> make_remove_user_data_step() { return std::make_unique<RemoveUserDataStep>(); }

}  // namespace kavelune::uninstall
