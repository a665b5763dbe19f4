// apps/uninstall/flows.h: the two ways the steps are driven, the silent run from the command line
// and the window's worker thread, with their reporters and results.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "apps/uninstall/log.h"
#include "apps/uninstall/steps/step.h"

namespace kavelune::uninstall {

struct UiStatus {
  std::string text;
};
struct UiFinished {
  std::string summary;
  bool clean = false;
  bool reboot = false;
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

 private:
  UninstallLog log_;
  UiSink sink_;
};

// The window's problem text: the first two warnings, a count of the rest, the log's path.
std::string ui_summary(const std::vector<std::string>& warnings, std::string_view log_path);

// Runs the uninstall without a window; returns 0, or 3010 when a restart is needed. A clean run
// from the install folder ends the process through self-deletion instead of returning.
int silent_uninstall(bool keep_user_data);

// The installer argument log's result lines of a finished run, the same for both flows: the
// residue count and the log when warnings remain, the exit code 3010 and the reboot-removal
// summary when a restart is needed. `log_exit_code` returns that code (0 or 3010).
void log_residue(size_t warnings, std::string_view log_path);
int log_exit_code(bool reboot);

struct WorkerArgs {
  UiSink sink;
  UninstallOptions options;
};
void ui_worker_main(WorkerArgs args);

// Whether the running program sits in `install_dir` (both made canonical where possible).
bool running_from(const std::filesystem::path& install_dir);

}  // namespace kavelune::uninstall
