#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "kavelune/platform/known_folders.h"

namespace kavelune::platform {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  std::optional<std::filesystem::path> folder;
  // The path stays UTF-16 all the way into std::filesystem::path, so no conversion can fail.
  if (SUCCEEDED(hr) && raw && *raw) folder.emplace(raw);
  CoTaskMemFree(raw);  // owed even when the call fails
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_folder() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> local_app_data_folder() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace kavelune::platform
