// Steps 1, 2, 4 and 7: the running marker, the product's processes, the uninstall entry and the
// product key.
#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/registry_ops.h"
#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/process_table.h"
#include "kavelune/platform/registry.h"

namespace kavelune::uninstall {
namespace {

using platform::RegistryRoot;

class PrepareEnvironmentStep final : public UninstallStep {
 public:
  std::string name() const override { return "正在准备卸载环境..."; }
  Result<void> run(const StepEnv&, StepProgress&) const override {
    const std::string key = meta::app_key_path();
    if (const uint32_t code = sys().registry->create_key(RegistryRoot::LocalMachine, key); code != 0) {
      return fail("Failed to create app key: {}", platform::os_error_text(code));
    }
    const uint32_t pid = sys().process_id();
    if (auto created = sys().processes->creation_time(pid)) {
      const uint32_t code =
          reg_set_string(RegistryRoot::LocalMachine, key, "InstallerRunningOwner", fmt::format("{}|{}", pid, *created));
      if (code != 0) return fail("Failed to set InstallerRunningOwner: {}", platform::os_error_text(code));
    } else {
      sys().registry->delete_value(RegistryRoot::LocalMachine, key, "InstallerRunningOwner");
    }
    if (const uint32_t code = reg_set_string(RegistryRoot::LocalMachine, key, "InstallerRunning", "1"); code != 0) {
      return fail("Failed to set InstallerRunning: {}", platform::os_error_text(code));
    }
    return {};
  }
};

std::vector<std::string> targets() {
  std::vector<std::string> out;
  for (const std::string& name : meta::process_names()) out.push_back(to_lower(name) + ".exe");
  return out;
}

std::vector<std::string> running(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& target : names) {
    if (!find_process_ids(target).empty()) out.push_back(target);
  }
  return out;
}

// The names are checked to [A-Za-z0-9._-] when the manifest loads; the quotes are doubled all the
// same, so no name can end the PowerShell string.
std::string powershell_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::string name : names) {
    while (name.ends_with(".exe")) name.resize(name.size() - 4);
    std::string quoted = "'";
    for (char ch : name) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    out += (out.empty() ? "" : ",") + quoted + "'";
  }
  return out;
}

class StopProcessesStep final : public UninstallStep {
 public:
  std::string name() const override { return "正在停止进程..."; }
  Result<void> run(const StepEnv&, StepProgress&) const override {
    const std::vector<std::string> all = targets();
    if (all.empty()) return {};
    for (int pass = 0; pass < 4; ++pass) {
      const std::vector<std::string> live = running(all);
      if (live.empty()) return {};
      for (const std::string& target : live) {
        for (uint32_t pid : find_process_ids(target)) sys().processes->terminate(pid, 1);
      }
      if (auto powershell = sys().system_program("powershell")) {
        const std::string command = fmt::format(
            "Get-Process -Name {} -ErrorAction SilentlyContinue | Stop-Process -Force -ErrorAction SilentlyContinue",
            powershell_list(live));
        (void)sys().run_program(*powershell,
                                {"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", command},
                                std::chrono::seconds(60));
      }
      sys().sleep(std::chrono::milliseconds(400));
    }
    const std::vector<std::string> left = running(all);
    if (left.empty()) return {};
    std::string joined;
    for (const std::string& name : left) joined += (joined.empty() ? "" : ", ") + name;
    return fail("以下进程未能终止: {}", joined);
  }
};

class RemoveUninstallEntryStep final : public UninstallStep {
 public:
  std::string name() const override { return "正在移除应用列表条目..."; }
  Result<void> run(const StepEnv&, StepProgress&) const override {
    const std::string key = meta::uninstall_key_path();
    if (sys().registry->open_key(RegistryRoot::LocalMachine, key, false) != 0) return {};
    if (const uint32_t code = delete_owned_tree(RegistryRoot::LocalMachine, key); code != 0) {
      return fail("Failed to remove uninstall key: {}", platform::os_error_text(code));
    }
    return {};
  }
};

class RemoveAppKeyStep final : public UninstallStep {
 public:
  std::string name() const override { return "正在清理注册表..."; }
  Result<void> run(const StepEnv&, StepProgress&) const override {
    if (const uint32_t code = delete_owned_tree(RegistryRoot::LocalMachine, meta::app_key_path()); code != 0) {
      return fail("Failed to remove app key: {}", platform::os_error_text(code));
    }
    return {};
  }
};

}  // namespace

std::vector<uint32_t> find_process_ids(std::string_view target) {
  std::vector<uint32_t> out;
  auto snapshot = sys().processes->snapshot();
  if (!snapshot) return out;
  for (const platform::ProcessEntry& entry : *snapshot) {
    if (to_lower(entry.image_name) == target) out.push_back(entry.pid);
  }
  return out;
}

void clear_installer_running() {
  const std::string key = meta::app_key_path();
  if (sys().registry->open_key(RegistryRoot::LocalMachine, key, true) != 0) return;
  sys().registry->delete_value(RegistryRoot::LocalMachine, key, "InstallerRunning");
  sys().registry->delete_value(RegistryRoot::LocalMachine, key, "InstallerRunningOwner");
}

std::unique_ptr<UninstallStep> make_prepare_environment_step() { return std::make_unique<PrepareEnvironmentStep>(); }
std::unique_ptr<UninstallStep> make_stop_processes_step() { return std::make_unique<StopProcessesStep>(); }
std::unique_ptr<UninstallStep> make_remove_uninstall_entry_step() { return std::make_unique<RemoveUninstallEntryStep>(); }
std::unique_ptr<UninstallStep> make_remove_app_key_step() { return std::make_unique<RemoveAppKeyStep>(); }

}  // namespace kavelune::uninstall
