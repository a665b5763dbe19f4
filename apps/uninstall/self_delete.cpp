#include "apps/uninstall/self_delete.h"

#include <cstdlib>

#include <fmt/format.h>

#include "apps/uninstall/entry.h"
#include "apps/uninstall/meta.h"
#include "apps/uninstall/removal.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/system.h"
#include "apps/uninstall/uninstall_log.h"
#include "kavelune/base/confined_path.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/process_table.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;

std::function<void(uint32_t)>& exit_function() {
  static std::function<void(uint32_t)> exit = [](uint32_t code) { std::exit(static_cast<int>(code)); };
  return exit;
}

constexpr int kRetryDelaysMs[] = {100, 200, 400, 800, 1600};

std::string fresh_token() {
  std::string token;
  for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", sys().random_u32());
  return token;
}

// Why the folder is not to be removed, or none. The uninstaller that started this copy judged
// the folder an installation before its steps removed the record of it and the main program;
// what stays is the uninstaller itself, which Windows keeps while it runs, and the token it left.
std::optional<std::string> refusal(const fs::path& dir, const std::string& token) {
  if (auto problem = folder_safety_problem(dir)) return problem;
  const bool holds_a_program =
      platform::entry_kind(dir / "uninstall.exe") == platform::EntryKind::File || holds_main_program(dir);
  if (!holds_a_program) return fmt::format("目录中没有本程序或主程序: {}", path_to_utf8(dir));
  const fs::path token_file = dir / path_from_utf8(kTokenFileName);
  if (platform::entry_kind(token_file) != platform::EntryKind::File) return "没有卸载令牌文件";
  auto stored = read_file(token_file);
  if (token.empty() || !stored || *stored != token) return "卸载令牌不符";
  return std::nullopt;
}

// The copy's file, and its folder when it was made for it alone ("<name>\<name>.exe"). Windows
// keeps a running program's file, so cmd deletes them once this copy has ended; elsewhere a
// running program's file can go at once, and no shell is asked.
void remove_own_copy(const fs::path& exe) {
  const fs::path folder = exe.parent_path();
  const bool own_folder = folder.filename() == exe.stem();
#ifdef _WIN32
  std::string command = fmt::format("ping 127.0.0.1 -n 3 >nul & del /f /q \"{}\"", path_to_utf8(exe));
  if (own_folder) command += fmt::format(" & rmdir \"{}\"", path_to_utf8(folder));
  (void)sys().start_shell_command(command);
#else
  platform::delete_file(exe);
  if (own_folder) platform::remove_empty_directory(folder);
#endif
}

}  // namespace

std::string start_self_delete(const fs::path& install_dir, uint32_t exit_code) {
  auto failed = [](std::string text) {
    args_log(fmt::format("self-delete: 触发失败 —— {}", text));
    return text;
  };
  auto exe = sys().executable_path();
  if (!exe) return failed(fmt::format("获取自身路径失败: {}", exe.error().message));
  const std::string name = fmt::format("{}_uninst_{:08x}", to_lower(meta::app_id()), sys().random_u32());
  const fs::path folder = sys().temp_folder() / path_from_utf8(name);
  const fs::path copy = folder / path_from_utf8(name + ".exe");
  if (const uint32_t code = platform::create_admin_only_directory(folder); code != 0) {
    return failed(fmt::format("复制到临时目录失败 {}: {}", debug_quoted(path_to_utf8(copy)), platform::os_error_text(code)));
  }
  if (const uint32_t code = platform::copy_file(*exe, copy); code != 0) {
    return failed(fmt::format("复制到临时目录失败 {}: {}", debug_quoted(path_to_utf8(copy)), platform::os_error_text(code)));
  }
  const std::string token = fresh_token();
  if (const uint32_t code = platform::write_file_no_follow(install_dir / path_from_utf8(kTokenFileName), token); code != 0) {
    return failed(fmt::format("写入卸载令牌失败: {}", platform::os_error_text(code)));
  }
  auto started = sys().start_program(
      copy, {"--self-delete", path_to_utf8(install_dir), std::to_string(sys().process_id()), token});
  if (!started) {
    return failed(fmt::format("启动清理进程失败 {}: {}", debug_quoted(path_to_utf8(copy)), started.error().message));
  }
  args_log(fmt::format("self-delete: 已启动清理副本 {}，目标 {}", debug_quoted(path_to_utf8(copy)),
                       path_to_utf8(install_dir)));
  // The process ends here, before the entry would release the lock: a later installer would
  // otherwise have to find this process gone first.
  release_installer_lock();
  exit_function()(exit_code);
  return {};
}

void run_self_delete_mode(const fs::path& dir, std::optional<uint32_t> parent, const std::string& token) {
  args_log(fmt::format("self-delete: 开始 dir={} parent={}", path_to_utf8(dir),
                       parent ? fmt::format("Some({})", *parent) : std::string("None")));
  if (parent) {
    if (sys().processes->wait_for_exit(*parent, std::chrono::milliseconds(5000)) == platform::WaitOutcome::TimedOut) {
      args_log(fmt::format("self-delete: 等待原进程 {} 退出超时（{}ms），继续", *parent, 5000));
    }
  } else {
    sys().sleep(std::chrono::milliseconds(800));
  }
  if (platform::entry_kind(dir) == platform::EntryKind::Missing) {
    args_log("self-delete: 安装目录已删除");  // nothing left to remove
  } else if (auto why = refusal(dir, token)) {
    args_log(fmt::format("self-delete: 拒绝删除 {}：{}", path_to_utf8(dir), *why));
  } else {
    bool removed = false;
    for (int attempt = 0; attempt < 6 && !removed; ++attempt) {
      removed = platform::entry_kind(dir) == platform::EntryKind::Missing || platform::remove_tree(dir) == 0;
      if (!removed && attempt < 5) sys().sleep(std::chrono::milliseconds(kRetryDelaysMs[attempt]));
    }
    if (removed) {
      args_log("self-delete: 安装目录已删除");
    } else {
      args_log("self-delete: 安装目录删不掉，转排重启清理");
      std::vector<fs::path> kept;
      remove_tree_thoroughly(dir, &kept);
      for (const fs::path& link : kept) args_log("self-delete: " + kept_link_warning(link));
    }
  }
  auto exe = sys().executable_path();
  if (!exe) return;
  remove_own_copy(*exe);
}

void set_exit_for_test(std::function<void(uint32_t)> exit) { exit_function() = std::move(exit); }

}  // namespace kavelune::uninstall
