// kavelune/platform/known_folders.h
#pragma once

#include <filesystem>
#include <optional>

namespace kavelune::platform {

// The per-user folders where programs keep their data; absent when the system has none.
// Windows: the roaming and the local application-data folders.
// POSIX: $XDG_DATA_HOME (else ~/.local/share) and $XDG_STATE_HOME (else ~/.local/state);
// relative XDG values are ignored, and an unset, empty, relative or non-UTF-8 HOME counts as none.
// Both are absolute when present; neither is created.
std::optional<std::filesystem::path> roaming_app_data_folder();
std::optional<std::filesystem::path> local_app_data_folder();

}  // namespace kavelune::platform
