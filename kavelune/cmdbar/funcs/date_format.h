// kavelune/cmdbar/funcs/date_format.h: the date patterns of the date functions (YYYY MM DD HH mm
// ss ...), rendered by our own formatter on both builds, and date offsets such as "+1d", "-3M".
#pragma once

#include <string>
#include <string_view>

#include "kavelune/base/time.h"
#include "kavelune/cmdbar/value.h"

namespace kavelune::cmdbar {

// The user pattern in strftime form: "YYYY-M-D" gives "%Y-%-m-%-d"; a '%' stays as it is.
std::string to_strftime_pattern(std::string_view pattern);

// Renders a strftime pattern. Only the conversions both builds know are accepted; any other, or
// a '%' at the end, is an error naming `function` instead of being handed to a C runtime that
// may end the process on it.
CmdResult<std::string> render_strftime(const LocalTime& time, std::string_view pattern, std::string_view function);

// to_strftime_pattern, then render_strftime.
CmdResult<std::string> format_date_pattern(const LocalTime& time, std::string_view pattern, std::string_view function);

// "+1d", "-2w", "+3M", "-1y" (a count may carry its own sign: "+-1d"); errors name `date`. The
// moved local time must be exactly one moment in the local time zone.
CmdResult<LocalTime> apply_date_offset(const LocalTime& time, std::string_view offset);

}  // namespace kavelune::cmdbar
