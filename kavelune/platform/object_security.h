// kavelune/platform/object_security.h: who may open the pipes, sections and events the service
// shares with the processes of its user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// A self-relative security descriptor on Windows. On POSIX it is empty: objects there are always
// made owner-only (mode 0700 folder, 0600 objects), which is what the descriptor says.
struct SecurityDescriptor {
  std::vector<uint8_t> bytes;
};

// Converts an SDDL text (revision 1). On POSIX the text is not read and an empty descriptor is returned.
Result<SecurityDescriptor> security_from_sddl(std::string_view sddl);

// The current user's SID string ("S-1-5-21-..."). On POSIX the same form is built from the
// effective uid: "S-1-22-1-<uid>", the form Unix users take in Windows networks.
Result<std::string> current_user_sid();

}  // namespace kavelune::platform
