// kavelune/platform/file_ops_p.h: what the shared file operations give each system's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "kavelune/platform/file_ops.h"

namespace kavelune::platform::detail {

// Tells the test hook (set_walk_hook_for_test) that `folder` was listed.
void walk_listed(const std::filesystem::path& folder);

// Writes `bytes` to a temporary made beside `to` where nothing stood, then moves it over `to`:
// a link at `to` is replaced, never written through. `mode` as for base::NewFile.
uint32_t replace_contents(const std::filesystem::path& to, std::string_view bytes, unsigned mode);

}  // namespace kavelune::platform::detail
