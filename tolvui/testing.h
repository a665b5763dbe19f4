// tolvui/testing.h: test helpers shared by the toolkit's tests.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "tolvui/fatal.h"

namespace tolvui::testing {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns the toolkit's fatal stops into exceptions for the life of the object.
struct CatchFatal {
  CatchFatal() {
    set_fatal_hook([](std::string_view m) { throw FatalError(std::string(m)); });
  }
  ~CatchFatal() { set_fatal_hook(nullptr); }
};

}  // namespace tolvui::testing
