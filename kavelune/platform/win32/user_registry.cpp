#include "kavelune/platform/user_registry.h"

#include <windows.h>

#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {

std::optional<RegistryValue> read_user_registry_value(std::string_view key, std::string_view name) {
  const auto wkey = win32::to_wide(key);
  const auto wname = win32::to_wide(name);
  if (!wkey || !wname) return std::nullopt;
  win32::OwnedRegistryKey key_handle;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, wkey->c_str(), 0, KEY_READ, key_handle.put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const HKEY handle = key_handle.get();
  DWORD type = 0;
  DWORD size = 0;
  std::optional<RegistryValue> out;
  if (RegQueryValueExW(handle, wname->c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size <= 4096) {
    std::string bytes(size, '\0');
    if (RegQueryValueExW(handle, wname->c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
        ERROR_SUCCESS) {
      bytes.resize(size);
      out = RegistryValue{static_cast<uint32_t>(type), std::move(bytes)};
    }
  }
  return out;
}

}  // namespace kavelune::platform
