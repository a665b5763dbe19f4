#include <unistd.h>

#include <fmt/format.h>

#include "kavelune/platform/object_security.h"

namespace kavelune::platform {

Result<SecurityDescriptor> security_from_sddl(std::string_view) { return SecurityDescriptor{}; }

Result<std::string> current_user_sid() { return fmt::format("S-1-22-1-{}", ::geteuid()); }

}  // namespace kavelune::platform
