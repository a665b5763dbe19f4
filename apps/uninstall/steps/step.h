// apps/uninstall/steps/step.h: the uninstall as seven steps run in order, each failure a warning.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::uninstall {

struct UninstallOptions {
  std::filesystem::path install_dir;
  bool delete_user_data = false;
  bool clear_cache = true;
  bool backup_to_desktop = true;
  bool keep_user_data = false;
  // The user data folder the window showed; none: resolved when the run starts.
  std::optional<std::filesystem::path> data_dir;
};

// What the steps found that the flow acts on after them.
struct RunFindings {
  // Step 5 removed the install folder's contents but for the running program and what is queued
  // for the restart (no link stayed): the cleanup copy may take the rest, whatever was warned.
  bool install_folder_removed = false;
};

struct StepEnv {
  std::filesystem::path data_dir;  // resolved before the first step: step 3 deletes the file naming it
  const UninstallOptions* options = nullptr;
  // Why options->install_dir is no installation (install_dir_problem), judged before the first
  // step: steps 3 and 4 remove the entry that names it. Unjudged, it is none.
  std::optional<std::string> install_problem = std::string("安装目录未经检查");
  RunFindings* findings = nullptr;
};

// A run's environment: the options' data folder or data_dir(), the install folder judged.
StepEnv step_env(const UninstallOptions& options, RunFindings* findings);

class StepReporter {
 public:
  virtual ~StepReporter() = default;
  virtual void report_step(size_t index, size_t total, std::string_view name) = 0;
  virtual void report_status(std::string_view text, float fraction) = 0;
  virtual void report_detail(std::string_view text) = 0;
  virtual void report_warning(std::string_view text) = 0;
};

// What a step reports through: warnings are collected for the summary, everything goes on to the
// reporter.
class StepProgress {
 public:
  StepProgress(std::vector<std::string>& warnings, StepReporter& reporter) : warnings_(warnings), reporter_(reporter) {}
  void report_step(size_t index, size_t total, std::string_view name) { reporter_.report_step(index, total, name); }
  void report_status(std::string_view text, float fraction) { reporter_.report_status(text, fraction); }
  void report_detail(std::string_view text) { reporter_.report_detail(text); }
  void report_warning(std::string_view text) {
    warnings_.emplace_back(text);
    reporter_.report_warning(text);
  }

 private:
  std::vector<std::string>& warnings_;
  StepReporter& reporter_;
};

class UninstallStep {
 public:
  virtual ~UninstallStep() = default;
  virtual std::string name() const = 0;
  virtual Result<void> run(const StepEnv& env, StepProgress& progress) const = 0;
  virtual bool is_fatal() const { return false; }
  virtual bool reboot_on_failure() const { return false; }
};

using Steps = std::vector<std::unique_ptr<UninstallStep>>;

// Preparation, processes, system changes, uninstall entry, program files, user data, app key.
Steps default_steps();

struct RunOutcome {
  bool reboot_needed = false;
};
// Runs every step; a failure is the warning "<name>: <text>". Afterwards the reboot-removal list
// is reported ("待重启清理：..." and one line per entry) and asks for a restart when not empty.
Result<RunOutcome> run_steps(const Steps& steps, const StepEnv& env, StepProgress& progress);

// The seven steps, for tests that run one alone.
std::unique_ptr<UninstallStep> make_prepare_environment_step();
std::unique_ptr<UninstallStep> make_stop_processes_step();
std::unique_ptr<UninstallStep> make_undo_system_changes_step();
std::unique_ptr<UninstallStep> make_remove_uninstall_entry_step();
std::unique_ptr<UninstallStep> make_remove_program_files_step();
std::unique_ptr<UninstallStep> make_remove_user_data_step();
std::unique_ptr<UninstallStep> make_remove_app_key_step();

// Deletes both running-marker values; never fails.
void clear_installer_running();

// Ids of the processes whose image name, lower-cased, equals `target`.
std::vector<uint32_t> find_process_ids(std::string_view target);

}  // namespace kavelune::uninstall
