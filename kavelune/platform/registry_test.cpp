#include "kavelune/platform/registry.h"

#include <gtest/gtest.h>

#include "kavelune/platform/os_error.h"

namespace kavelune::platform {
namespace {

// The registry's codes are read by os_error_text like any other system error of this system: a
// Windows number worded by the POSIX table would name another fault. (Wine has no words for some
// codes, so the words are checked natively.)
TEST(RegistryCodes, AreWordedAsThisSystemsOwn) {
#ifndef _WIN32
  for (const uint32_t code : {kErrorFileNotFound, kErrorAccessDenied, kErrorCallNotImplemented, kErrorBadFileType}) {
    const std::string text = os_error_text(code);
    EXPECT_FALSE(text.starts_with(" (os error")) << code;
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
  }
  EXPECT_EQ(os_error_text(kErrorCallNotImplemented), "Function not implemented (os error 38)");
  EXPECT_FALSE(has_system_registry());
  EXPECT_EQ(system_registry().create_key(RegistryRoot::CurrentUser, "Software"), kErrorCallNotImplemented);
#else
  EXPECT_TRUE(has_system_registry());
#endif
}

}  // namespace
}  // namespace kavelune::platform
