// kavelune/platform/win32/wine_for_test.h: tells the tests that Wine, not Windows, runs them.
#pragma once

namespace kavelune::platform::win32 {

// Wine's ntdll exports wine_get_version; Windows' does not.
bool running_under_wine();

}  // namespace kavelune::platform::win32
