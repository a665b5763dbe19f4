// apps/uninstall/self_delete.h: after a clean run from the install folder, a copy of this program
// started from the temporary folder waits for it to end, removes the folder, then itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

namespace kavelune::uninstall {

inline constexpr std::string_view kTokenFileName = "uninstall.token";

// Copies this program to "<temp>\<id>_uninst_<8 hex>\<id>_uninst_<8 hex>.exe" (id in lower case,
// the folder writable by administrators only), leaves a one-time token in the install folder,
// starts the copy with "--self-delete <dir> <pid> <token>" and ends the process with
// `exit_code`. Returns the failure text when any of that fails.
std::string start_self_delete(const std::filesystem::path& install_dir, uint32_t exit_code);

// The copy's work: waits for the parent, removes the install folder (only one that passes the
// install-folder checks and holds the token file with `token`), then deletes the copy (on Windows
// through cmd, once the copy has ended).
void run_self_delete_mode(const std::filesystem::path& install_dir, std::optional<uint32_t> parent,
                          const std::string& token);

// Tests only: the exit the launch ends the process with.
void set_exit_for_test(std::function<void(uint32_t)> exit);

}  // namespace kavelune::uninstall
