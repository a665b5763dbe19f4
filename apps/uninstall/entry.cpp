#include "apps/uninstall/entry.h"

#include <atomic>
#include <charconv>

#include <fmt/format.h>

#include "apps/uninstall/flows.h"
#include "apps/uninstall/meta.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/self_delete.h"
#include "apps/uninstall/system.h"
#include "apps/uninstall/uninstall_log.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/console.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/win32/quote_argument.h"

namespace kavelune::uninstall {
namespace {

std::atomic<bool> installer_lock_held{false};

template <typename T>
std::optional<T> decimal(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--self-delete") line.self_delete = true;
    if (i == 0) continue;
    if (args[i] == "--silent") line.silent = true;
    if (args[i] == "--keep-user-data") line.keep_user_data = true;
    if (args[i] == "--soft-render") line.soft_render = true;
  }
  return line;
}

SelfDeleteArgs parse_self_delete_args(const std::vector<std::string>& args) {
  SelfDeleteArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--self-delete") continue;
    // Judged and removed in its full form, as every path from outside is.
    if (i + 1 < args.size()) out.dir = outside_path_or_written(args[i + 1]);
    if (i + 2 < args.size()) out.parent = decimal<uint32_t>(args[i + 2]);
    if (i + 3 < args.size()) out.token = args[i + 3];
    break;
  }
  return out;
}

std::string debug_argument_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + debug_quoted(args[i]);
  return out + "]";
}

std::string relaunch_parameters(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 1; i < args.size(); ++i) platform::win32::append_quoted(out, args[i]);
  return out;
}

std::optional<LockRecord> parse_lock(std::string_view text) {
  text = trim(text);
  const size_t bar = text.find('|');
  const auto pid = decimal<uint32_t>(text.substr(0, bar));
  if (!pid || *pid == 0) return std::nullopt;
  LockRecord record{*pid, std::nullopt};
  if (bar != std::string_view::npos) {
    record.created = decimal<uint64_t>(text.substr(bar + 1));
    if (!record.created) return std::nullopt;
  }
  return record;
}

std::optional<uint32_t> busy_holder(const std::optional<std::string>& content, std::optional<uint64_t> written,
                                    uint64_t now, platform::ProcessTable& processes) {
  if (!content) return std::nullopt;
  const std::optional<LockRecord> record = parse_lock(*content);
  if (!record) return std::nullopt;
  const bool fresh = written && (*written > now ? *written - now : now - *written) <= kLockFreshness;
  if (!processes.is_alive(record->pid)) return std::nullopt;
  if (record->created) {
    // A live process of another creation time reuses a dead holder's id.
    if (processes.creation_time(record->pid) == record->created) return record->pid;
    return std::nullopt;
  }
  return fresh ? std::optional(record->pid) : std::nullopt;
}

std::filesystem::path installer_lock_path() { return sys().temp_folder() / "kavelune_installer.lock"; }

void release_installer_lock() {
  if (!installer_lock_held.exchange(false)) return;
  platform::delete_file(installer_lock_path());
}

int run_entry(const std::vector<std::string>& args) {
  const CommandLine line = parse_command_line(args);
  if (line.self_delete) {
    const SelfDeleteArgs parsed = parse_self_delete_args(args);
    if (!parsed.dir) return 0;
    // The copy carries the same archive: its manifest names the main program the folder must hold.
    (void)meta::init();
    run_self_delete_mode(*parsed.dir, parsed.parent, parsed.token);
    return 0;
  }
  // A silent run started from a console writes its steps and its no-installation message there.
  if (line.silent) sys().console_output();
  const bool admin = sys().is_elevated();
  append_args_log(fmt::format("uninstall-start: silent={} keep_user_data={} admin={} argv={}\n", line.silent,
                              line.keep_user_data, admin, debug_argument_list(args)));
  if (!sys().is_elevated()) {
    if (line.silent) {
      append_args_log(fmt::format("uninstall: exit={} needs_admin argv={}\n", 5, debug_argument_list(args)));
      return 5;
    }
    // The elevated copy does the work and tells its own outcome; this one has done its part by
    // asking, whether or not the user agreed (5 is the silent run's answer, which cannot ask).
    (void)sys().relaunch_elevated(relaunch_parameters(args));
    return 0;
  }
  if (auto loaded = meta::init(); !loaded) {
    platform::write_stderr(fmt::format("无法载入卸载清单: {}\n", loaded.error().message));
    return 1;
  }
  const std::filesystem::path lock = installer_lock_path();
  std::optional<std::string> content;
  if (auto text = read_file(lock); text && is_valid_utf8(*text)) content = std::move(*text);
  if (auto holder = busy_holder(content, platform::last_write_filetime(lock), platform::system_time_filetime(),
                                *sys().processes)) {
    append_args_log(fmt::format("aborted: exit={} another_instance_pid={} lock={}\n", 1618, *holder, path_to_utf8(lock)));
    if (!line.silent) {
      sys().show_warning(
          fmt::format("另一个安装程序实例正在运行（进程 {}），本次未做任何改动。\r\n\r\n若确认没有安装程序在运行，"
                      "删除下面这个文件后重试：\r\n{}",
                      *holder, path_to_utf8(lock)),
          meta::display_name() + " 安装程序");
    }
    return 1618;
  }
  const uint32_t pid = sys().process_id();
  const auto created = sys().processes->creation_time(pid);
  platform::write_file_no_follow(lock, created ? fmt::format("{}|{}", pid, *created) : fmt::format("{}", pid));
  installer_lock_held = true;
  int code = 0;
  if (line.silent) {
    code = silent_uninstall(line.keep_user_data);
  } else if (auto problem = install_dir_problem(meta::install_dir())) {
    code = report_no_installation(*problem, false);
  } else {
    sys().run_window(args);
  }
  release_installer_lock();
  return code;
}

}  // namespace kavelune::uninstall
