// kavelune/platform/win32/security_attributes.h: the attributes for a create call, or none.
#pragma once

#include <windows.h>

#include "kavelune/platform/object_security.h"

namespace kavelune::platform::win32 {

// The descriptor must outlive the create call the attributes are passed to.
class SecurityAttributes {
 public:
  explicit SecurityAttributes(const SecurityDescriptor* security) {
    if (!security || security->bytes.empty()) return;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = const_cast<uint8_t*>(security->bytes.data());
    attributes_.bInheritHandle = FALSE;
    present_ = true;
  }
  SECURITY_ATTRIBUTES* get() { return present_ ? &attributes_ : nullptr; }

 private:
  SECURITY_ATTRIBUTES attributes_{};
  bool present_ = false;
};

}  // namespace kavelune::platform::win32
