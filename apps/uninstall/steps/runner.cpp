#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/removal.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/steps/step.h"
#include "kavelune/base/utf8.h"

namespace kavelune::uninstall {

StepEnv step_env(const UninstallOptions& options, RunFindings* findings) {
  return StepEnv{options.data_dir ? *options.data_dir : meta::data_dir(), &options,
                 install_dir_problem(options.install_dir), findings};
}

Steps default_steps() {
  Steps steps;
  steps.push_back(make_prepare_environment_step());
  steps.push_back(make_stop_processes_step());
  steps.push_back(make_undo_system_changes_step());
  steps.push_back(make_remove_uninstall_entry_step());
  steps.push_back(make_remove_program_files_step());
  steps.push_back(make_remove_user_data_step());
  steps.push_back(make_remove_app_key_step());
  return steps;
}

Result<RunOutcome> run_steps(const Steps& steps, const StepEnv& env, StepProgress& progress) {
  RunOutcome outcome;
  const size_t total = steps.size();
  for (size_t i = 0; i < total; ++i) {
    const std::string name = steps[i]->name();
    progress.report_step(i, total, name);
    Result<void> ran = steps[i]->run(env, progress);
    if (ran) continue;
    if (steps[i]->is_fatal()) return std::unexpected(ran.error());
    if (steps[i]->reboot_on_failure()) outcome.reboot_needed = true;
    progress.report_warning(fmt::format("{}: {}", name, ran.error().message));
  }
  const std::vector<PendingRemoval> pending = pending_removals_snapshot();
  if (!pending.empty()) {
    progress.report_detail("待重启清理：" + pending_removal_summary());
    for (const PendingRemoval& entry : pending) {
      // The path as a user reads it, not as an escaped literal.
      progress.report_detail(fmt::format("  {} {}", entry.queued ? "已排队" : "未排队", path_to_utf8(entry.path)));
    }
    outcome.reboot_needed = true;
  }
  return outcome;
}

}  // namespace kavelune::uninstall
