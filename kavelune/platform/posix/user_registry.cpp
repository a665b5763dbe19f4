#include "kavelune/platform/user_registry.h"

namespace kavelune::platform {

// There is no registry here; every value reads as missing.
std::optional<RegistryValue> read_user_registry_value(std::string_view, std::string_view) { return std::nullopt; }

}  // namespace kavelune::platform
