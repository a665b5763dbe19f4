#include "apps/uninstall/flows.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/removal.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/self_delete.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/windows_path.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;

// Through the standard handle, which the parent's console was attached to; the C runtime's
// stream of a windowed program stays unconnected.
void to_stderr(const std::string& line) { platform::write_stderr(line); }

struct RunResult {
  std::vector<std::string> warnings;
  bool reboot = false;
  RunFindings findings;
};

RunResult run_all(const UninstallOptions& options, StepReporter& reporter) {
  RunResult result;
  StepProgress progress(result.warnings, reporter);
  auto outcome = run_steps(default_steps(), step_env(options, &result.findings), progress);
  if (outcome) {
    result.reboot = outcome->reboot_needed;
  } else {
    result.warnings.push_back(outcome.error().message);
  }
  clear_installer_running();
  return result;
}

// The log's closing lines, the same for both flows.
void log_closing(const UninstallLog& log, const RunResult& result) {
  if (result.reboot) log_line(log, "部分文件被占用，已排入重启清理队列");
  if (result.reboot && !result.warnings.empty()) {
    log_line(log, fmt::format("{}（退出码 {}：有项目未能清除）", kRestartNeeded, kExitResidue));
  }
  log_line(log, result.warnings.empty() ? "=== 卸载完成 ===" : "=== 卸载完成，但有项目未能清除 ===");
}

// The folder as a user reads it, not as an escaped literal.
void log_install_dir(const UninstallLog& log, const fs::path& dir) { log_line(log, "安装目录: " + path_to_utf8(dir)); }

}  // namespace

void ConsoleReporter::report_step(size_t index, size_t total, std::string_view name) {
  to_stderr(fmt::format("[{}/{}] {}\n", index + 1, total, name));
}
void ConsoleReporter::report_detail(std::string_view text) { to_stderr(fmt::format("  {}\n", text)); }
void ConsoleReporter::report_warning(std::string_view text) { to_stderr(fmt::format("Warning: {}\n", text)); }

void UiReporter::report_step(size_t index, size_t total, std::string_view name) {
  log_line(log_, fmt::format("[{}/{}] {}", index + 1, total, name));
  sink_(UiStatus{std::string(name)});
}
void UiReporter::report_status(std::string_view text, float) { sink_(UiStatus{std::string(text)}); }
void UiReporter::report_detail(std::string_view text) { log_line(log_, text); }
void UiReporter::report_warning(std::string_view text) { log_error(log_, text); }

namespace {

// The system code at the end of a reason: "(os error N)", a code of this system's, or an
// HRESULT "(0x8007XXXX)", which wraps a Windows code on every system.
struct SystemCode {
  uint32_t code = 0;
  bool windows = false;
};

std::optional<SystemCode> trailing_system_code(std::string_view text) {
  if (!text.ends_with(')')) return std::nullopt;
  const size_t open = text.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  int base = 10;
  if (inner.starts_with("os error ")) {
    inner.remove_prefix(9);
  } else if (inner.starts_with("0x") && inner.size() == 10) {
    inner.remove_prefix(2);
    base = 16;
  } else {
    return std::nullopt;
  }
  uint32_t code = 0;
  const auto [end, error] = std::from_chars(inner.data(), inner.data() + inner.size(), code, base);
  if (error != std::errc() || end != inner.data() + inner.size()) return std::nullopt;
  if (base == 10) {
#ifdef _WIN32
    return SystemCode{code, true};
#else
    return SystemCode{code, false};
#endif
  }
  if ((code & 0xFFFF0000u) != 0x80070000u) return std::nullopt;
  return SystemCode{code & 0xFFFFu, true};
}

const char* reason_in_words(SystemCode c) {
  if (c.windows) {
    switch (c.code) {
      case 2:
      case 3:
      case 126:
      case 1157: return "找不到需要的文件";
      case 5: return "没有权限";
      case 32:
      case 33: return "文件正被其他程序使用";
      case 112: return "磁盘空间不足";
      case 145: return "文件夹里还有别的文件";
      default: return "系统没能完成这项操作";
    }
  }
  switch (c.code) {
    case ENOENT: return "找不到需要的文件";
    case EACCES:
    case EPERM: return "没有权限";
    case EBUSY:
    case ETXTBSY: return "文件正被其他程序使用";
    case ENOSPC: return "磁盘空间不足";
    case ENOTEMPTY: return "文件夹里还有别的文件";
    default: return "系统没能完成这项操作";
  }
}

}  // namespace

std::string warning_for_window(std::string_view warning) {
  const auto code = trailing_system_code(warning);
  if (!code || platform::own_error_text(code->code)) return std::string(warning);
  const size_t colon = warning.find(": ");
  if (colon == std::string_view::npos) return std::string(warning);
  return fmt::format("{}：{}", warning.substr(0, colon), reason_in_words(*code));
}

std::string ui_summary(const std::vector<std::string>& warnings, std::string_view log_path, bool reboot) {
  if (warnings.empty()) return {};
  std::string out;
  for (size_t i = 0; i < warnings.size() && i < 2; ++i) out += (i ? "\n· " : "· ") + warning_for_window(warnings[i]);
  if (warnings.size() > 2) out += fmt::format("\n· 另有 {} 项，详见日志", warnings.size() - 2);
  // The residue page has no restart line of its own.
  if (reboot) out += "\n· " + std::string(kRestartNeeded) + "：" + pending_removal_summary();
  return out + "\n\n完整记录：" + std::string(log_path);
}

bool running_from(const fs::path& install_dir) {
  auto exe = sys().executable_path();
  if (!exe || !exe->has_parent_path()) return false;
  // The same folder by identity (an install location written with a short name is), else as
  // Windows compares folders: in another letter case it is the same folder.
  std::error_code ec;
  if (fs::equivalent(exe->parent_path(), install_dir, ec) && !ec) return true;
  return platform::windows_compare_form(path_to_utf8(canonical_or_same(exe->parent_path()))) ==
         platform::windows_compare_form(path_to_utf8(canonical_or_same(install_dir)));
}

void log_residue(size_t warnings, std::string_view log_path) {
  if (warnings > 0) append_args_log(fmt::format("uninstall: residue={} log={}\n", warnings, log_path));
}

int log_exit_code(bool reboot, size_t warnings) {
  // What stayed is the graver news: a caller that reads 3010 restarts and takes the uninstall as
  // done. The restart is still named, here and in the run's own log and summary.
  const int code = warnings > 0 ? kExitResidue : reboot ? kExitRebootRequired : 0;
  if (reboot) append_args_log(fmt::format("uninstall: exit={} reboot_required {}\n", code, pending_removal_summary()));
  return code;
}

int report_no_installation(const std::string& problem, bool silent) {
  append_args_log(fmt::format("uninstall: exit={} no_installation {}\n", kExitNoInstallation, problem));
  const std::string text = "未找到可卸载的安装，本次未做任何改动：" + problem;
  // A program without a console of its own writes to nothing unless it takes its parent's: a
  // copy started from Explorer has none, and says it in a box.
  if (silent && sys().console_output()) {
    to_stderr(text + "\n");
  } else {
    sys().show_warning(text, meta::display_name() + " 卸载程序");
  }
  return kExitNoInstallation;
}

int silent_uninstall(bool keep_user_data) {
  UninstallOptions options;
  options.install_dir = meta::install_dir();
  options.delete_user_data = false;
  options.clear_cache = true;
  options.backup_to_desktop = true;
  options.keep_user_data = keep_user_data;
  if (auto problem = install_dir_problem(options.install_dir)) return report_no_installation(*problem, true);
  const UninstallLog log = open_log();
  log_install_dir(log, options.install_dir);
  const std::string log_path = path_to_utf8(log.path);
  ConsoleReporter reporter;
  const RunResult result = run_all(options, reporter);
  for (const std::string& warning : result.warnings) log_error(log, warning);
  log_closing(log, result);
  log_residue(result.warnings.size(), log_path);
  const int code = log_exit_code(result.reboot, result.warnings.size());
  // The warnings of other steps leave nothing in the install folder that the copy may not take.
  if (result.findings.install_folder_removed && running_from(options.install_dir)) {
    start_self_delete(options.install_dir, static_cast<uint32_t>(code));
  }
  return code;
}

void ui_worker_main(WorkerArgs args) {
  UninstallLog log = open_log();
  log_install_dir(log, args.options.install_dir);
  const std::string log_path = path_to_utf8(log.path);
  RunResult result;
  {
    UiReporter reporter(std::move(log), args.sink);
    result = run_all(args.options, reporter);
    log_closing(reporter.log(), result);
  }
  // The window ends the process later, with the exit code; the residue is known here.
  log_residue(result.warnings.size(), log_path);
  args.sink(UiFinished{ui_summary(result.warnings, log_path, result.reboot), result.warnings.empty(), result.reboot,
                       result.findings});
}

}  // namespace kavelune::uninstall
