// kavelune/platform/user_registry.h: reading one value of the current user's registry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavelune::platform {

inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegDwordBigEndian = 5;
inline constexpr uint32_t kRegQword = 11;

struct RegistryValue {
  uint32_t type = 0;  // REG_DWORD 4, REG_DWORD_BIG_ENDIAN 5, ...
  std::string bytes;
};

// The value `name` of the key `key` under HKEY_CURRENT_USER; none when either is missing or
// cannot be read. Systems without a registry always answer none.
std::optional<RegistryValue> read_user_registry_value(std::string_view key, std::string_view name);

}  // namespace kavelune::platform
