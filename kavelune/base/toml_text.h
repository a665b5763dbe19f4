// kavelune/base/toml_text.h: TOML values written back as the document wrote them.
#pragma once

#include <string>

#include "kavelune/base/toml_fwd.h"

namespace kavelune {

bool is_toml_datetime(const toml::node& node);

// The TOML text of a date, time or date-time node ("1979-05-27", "07:32:00.5",
// "1979-05-27T07:32:00-07:00"); empty for any other node.
std::string datetime_text(const toml::node& node);

}  // namespace kavelune
