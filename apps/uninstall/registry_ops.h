// apps/uninstall/registry_ops.h: the uninstaller's registry reads and its one guarded tree
// deletion.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/platform/registry.h"

namespace kavelune::uninstall {

inline constexpr std::string_view kUninstallRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A text value: REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ (one string a line); any
// other kind fails with kErrorBadFileType (222 on Windows). UTF-16 decoded with U+FFFD for bad
// units, trailing NULs removed.
std::expected<std::string, uint32_t> reg_read_string(platform::RegistryRoot root, std::string_view path,
                                                     std::string_view name);
uint32_t reg_set_string(platform::RegistryRoot root, std::string_view path, std::string_view name,
                        std::string_view text);

// Deletes a key tree, but only one the uninstaller owns: `Software\<id>`, the uninstall entry of
// `display_name`, and the keys of a receipt that passed its placement checks (allow_key). An
// empty path or any other key is refused with kErrorAccessDenied and nothing is touched.
uint32_t delete_owned_tree(platform::RegistryRoot root, std::string_view path);
void allow_key(platform::RegistryRoot root, std::string path);
// Tests only.
void clear_allowed_keys();

}  // namespace kavelune::uninstall
