// Step 3: every change the install receipt records is undone, the latest first.
#include <fmt/format.h>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/receipt.h"
#include "apps/uninstall/registry_ops.h"
#include "apps/uninstall/removal.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/steps/step.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/debug_quote.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/registry.h"

namespace kavelune::uninstall {
namespace {

using platform::RegistryRoot;
namespace fs = std::filesystem;

// A hung registration must not hold the uninstall for ever.
constexpr std::chrono::seconds kRegsvr32Limit{60};

// Paths in these texts are shown plainly, as a user reads them.
std::string plain_path(const fs::path& path) { return path_to_utf8(path); }

std::optional<std::string> remove_file_if_exists(const fs::path& path) {
  // The receipt's paths come in their full form; any other is not what was judged.
  if (auto problem = acting_form_problem(path)) return fmt::format("删除 {} 失败: {}", plain_path(path), *problem);
  if (!platform::path_exists(path)) return std::nullopt;
  if (const uint32_t code = platform::delete_file(path); code != 0) {
    return fmt::format("删除 {} 失败: {}", plain_path(path), platform::os_error_text(code));
  }
  return std::nullopt;
}

std::optional<std::string> undo(const ComRegistered& e) {
  const fs::path dll = path_from_utf8(e.dll);
  if (auto problem = acting_form_problem(dll)) return fmt::format("regsvr32 /u 失败 {}: {}", e.dll, *problem);
  if (!platform::path_exists(dll)) return std::nullopt;
  Result<fs::path> program = e.wow64 ? Result<fs::path>(path_from_utf8(windows_folder()) / "SysWOW64" / "regsvr32.exe")
                                     : sys().system_program("regsvr32");
  if (!program) return fmt::format("无法运行 {}: {}", "regsvr32", program.error().message);
  auto outcome = sys().run_program(*program, {"/u", "/s", e.dll}, kRegsvr32Limit);
  if (!outcome) return fmt::format("无法运行 {}: {}", plain_path(*program), outcome.error().message);
  if (outcome->timed_out) {
    return fmt::format("regsvr32 /u 失败 {}: {}", e.dll, fmt::format("{} 秒内未结束，已终止", kRegsvr32Limit.count()));
  }
  if (outcome->exit_code != 0) {
    std::string err = outcome->standard_error;
    if (!is_valid_utf8(err)) err = encode_utf8(decode_utf8(err));
    return fmt::format("regsvr32 /u 失败 {}: {}", e.dll, err);
  }
  if (platform::path_exists(dll) && platform::delete_file(dll) != 0) {
    locked_file_fallback(dll);
    return std::nullopt;
  }
  const fs::path folder = dll.parent_path();
  const std::string last = path_to_utf8(folder.filename());
  if (!folder.empty() && !equals_ignoring_ascii_case(last, "System32") && !equals_ignoring_ascii_case(last, "SysWOW64")) {
    platform::remove_empty_directory(folder);
  }
  return std::nullopt;
}

std::optional<std::string> undo(const InputMethodRegistered& e) {
  if (auto done = sys().uninstall_input_profile(e.profile); !done) return done.error().message;
  return std::nullopt;
}

std::optional<std::string> undo(const FontInstalled& e) {
  const fs::path font =
      outside_path_or_written(path_to_utf8(path_from_utf8(windows_folder()) / "Fonts" / path_from_utf8(e.file)));
  if (auto problem = acting_form_problem(font)) return fmt::format("删除文件失败 {}: {}", plain_path(font), *problem);
  if (platform::path_exists(font)) {
    if (const uint32_t code = platform::delete_file(font); code != 0 && !locked_file_fallback(font)) {
      return fmt::format("删除文件失败 {}: {}", plain_path(font), platform::os_error_text(code));
    }
  }
  constexpr std::string_view kFonts = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  if (sys().registry->open_key(RegistryRoot::LocalMachine, kFonts, true) != 0) return std::nullopt;
  const uint32_t code = sys().registry->delete_value(RegistryRoot::LocalMachine, kFonts, e.display_name);
  if (code != 0 && code != platform::kErrorFileNotFound) {
    return fmt::format("字体注册项未能删除 {}: {}", debug_quoted(e.display_name), platform::os_error_text(code));
  }
  return std::nullopt;
}

std::optional<std::string> undo(const AutoStartSet& e) {
  constexpr std::string_view kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  if (const uint32_t code = sys().registry->open_key(RegistryRoot::CurrentUser, kRun, true); code != 0) {
    return fmt::format("Failed to open Run key: {}", platform::os_error_text(code));
  }
  const uint32_t code = sys().registry->delete_value(RegistryRoot::CurrentUser, kRun, e.value_name);
  if (code != 0 && code != platform::kErrorFileNotFound) {
    return fmt::format("Failed to remove auto-start: {}", platform::os_error_text(code));
  }
  return std::nullopt;
}

std::optional<std::string> undo(const UrlProtocolRegistered& e) {
  constexpr std::string_view kClasses = "Software\\Classes";
  if (const uint32_t code = sys().registry->open_key(RegistryRoot::CurrentUser, kClasses, true); code != 0) {
    return fmt::format("Failed to open Classes key: {}", platform::os_error_text(code));
  }
  const uint32_t code = delete_owned_tree(RegistryRoot::CurrentUser, std::string(kClasses) + "\\" + e.protocol);
  if (code != 0 && code != platform::kErrorFileNotFound) {
    return fmt::format("Failed to remove protocol key: {}", platform::os_error_text(code));
  }
  return std::nullopt;
}

std::optional<std::string> undo(const ShortcutCreated& e) { return remove_file_if_exists(path_from_utf8(e.path)); }
std::optional<std::string> undo(const DataDirConfWritten& e) { return remove_file_if_exists(path_from_utf8(e.path)); }

std::optional<std::string> undo(const StartMenuFolderCreated& e) {
  const fs::path folder = path_from_utf8(e.path);
  if (!platform::path_exists(folder)) return std::nullopt;
  // The receipt put it inside a Start menu; what stands there now is another matter (a link, a
  // junction, a folder that became a protected one).
  if (auto problem = folder_safety_problem(folder)) {
    return fmt::format("开始菜单文件夹未删除（路径未通过安全检查：{}），请手动确认后自行删除：{}", *problem, e.path);
  }
  if (const uint32_t code = platform::remove_tree(folder); code != 0) {
    return fmt::format("删除 {} 失败: {}", e.path, platform::os_error_text(code));
  }
  return std::nullopt;
}

std::optional<std::string> undo(const UninstallInfoWritten& e) {
  if (const uint32_t code = delete_owned_tree(RegistryRoot::LocalMachine, e.key); code != 0) {
    return fmt::format("Failed to remove uninstall key: {}", platform::os_error_text(code));
  }
  return std::nullopt;
}

class UndoSystemChangesStep final : public UninstallStep {
 public:
  std::string name() const override { return "正在撤销系统更改..."; }
  Result<void> run(const StepEnv& env, StepProgress& progress) const override {
    ReceiptLoad load = load_receipt(env.options->install_dir);
    if (std::holds_alternative<ReceiptAbsent>(load)) {
      progress.report_detail("无安装回执，跳过系统更改撤销");
      return {};
    }
    if (const auto* corrupt = std::get_if<ReceiptCorrupt>(&load)) {
      progress.report_warning("安装回执损坏，无法撤销系统更改（可能有残留）: " + corrupt->reason);
      return {};
    }
    const Receipt& receipt = std::get<Receipt>(load);
    const size_t n = receipt.entries.size();
    for (size_t k = 1; k <= n; ++k) {
      const ReceiptEntry& entry = receipt.entries[n - k];
      progress.report_status(label(entry), static_cast<float>(k) / static_cast<float>(n));
      std::optional<std::string> failure = std::visit([](const auto& e) { return undo(e); }, entry);
      if (failure) progress.report_warning(fmt::format("撤销失败 [{}]: {}", label(entry), *failure));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<UninstallStep> make_undo_system_changes_step() { return std::make_unique<UndoSystemChangesStep>(); }

}  // namespace kavelune::uninstall
