// kavelune/base/time_p.h: the platform's own local-time rules, behind to_local_time.
#pragma once

#include <cstdint>

#include "kavelune/base/time.h"

namespace kavelune::detail {

// Fills the calendar fields, the weekday and the UTC offset of `unix_seconds` in the system's
// time zone; false when the system cannot say (the fields are left as they are).
bool break_down_local(int64_t unix_seconds, LocalTime& out);

}  // namespace kavelune::detail
