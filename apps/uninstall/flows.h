// apps/uninstall/flows.h: the two ways the steps are driven, the silent run from the command line
// and the window's worker thread, with their reporters and results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/uninstall_log.h"

namespace kavelune::uninstall {

struct UiStatus {
  std::string text;
};
struct UiFinished {
  std::string summary;
  bool clean = false;
  bool reboot = false;
  RunFindings findings;  // what the window acts on when it closes
};
using UiMsg = std::variant<UiStatus, UiFinished>;

// The window's end of the worker channel: false when the window is gone (the message is dropped).
// The toolkit's sender is wrapped in one of these.
using UiSink = std::function<bool(UiMsg)>;

class ConsoleReporter final : public StepReporter {
 public:
  void report_step(size_t index, size_t total, std::string_view name) override;
  void report_status(std::string_view, float) override {}
  void report_detail(std::string_view text) override;
  void report_warning(std::string_view text) override;
};

class UiReporter final : public StepReporter {
 public:
  UiReporter(UninstallLog log, UiSink sink) : log_(std::move(log)), sink_(std::move(sink)) {}
  void report_step(size_t index, size_t total, std::string_view name) override;
  void report_status(std::string_view text, float fraction) override;
  void report_detail(std::string_view text) override;
  void report_warning(std::string_view text) override;
  const UninstallLog& log() const { return log_; }

 private:
  UninstallLog log_;
  UiSink sink_;
};

// A warning as the window shows it: a system's reason, which ends in its code and is worded in
// the system's language, becomes a phrase of ours after the warning's own words ("撤销失败
// [反注册系统输入法]：找不到需要的文件"); the log keeps the whole text with the code.
std::string warning_for_window(std::string_view warning);

// The window's problem text: the first two warnings, a count of the rest, the restart when one is
// needed (the exit code then says only what stayed), the log's path.
std::string ui_summary(const std::vector<std::string>& warnings, std::string_view log_path, bool reboot = false);
inline constexpr std::string_view kRestartNeeded = "部分文件正被占用，需重启电脑才能彻底清除";

// Exit codes of a run besides 0: the Windows codes for a product that is not installed, an
// install that did not complete, and a restart that is needed to finish.
inline constexpr int kExitNoInstallation = 1605;
inline constexpr int kExitResidue = 1603;
inline constexpr int kExitRebootRequired = 3010;

// Runs the uninstall without a window; returns 0, 1603 when warnings remain (a restart needed as
// well is named in the log), else 3010 when a restart is needed, 1605 when the install folder is
// no installation (nothing is done then). A run whose step 5 removed the install folder, run from
// there, ends the process through self-deletion instead of returning.
int silent_uninstall(bool keep_user_data);

// The argument log's line and the user's message (when silent, the console the run writes to,
// else a message box) for a run that found no installation; returns 1605.
int report_no_installation(const std::string& problem, bool silent);

// The installer argument log's result lines of a finished run, the same for both flows: the
// residue count and the log when warnings remain, the exit code and the reboot-removal
// summary when a restart is needed. `log_exit_code` returns the run's code: 1603 when warnings
// remain, whether or not a restart is needed too, else 3010 or 0.
void log_residue(size_t warnings, std::string_view log_path);
int log_exit_code(bool reboot, size_t warnings);

struct WorkerArgs {
  UiSink sink;
  UninstallOptions options;
};
void ui_worker_main(WorkerArgs args);

// Whether the running program sits in `install_dir` (both made canonical where possible).
bool running_from(const std::filesystem::path& install_dir);

}  // namespace kavelune::uninstall
