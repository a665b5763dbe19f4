// kavelune/base/toml_text.h: TOML values written back as the document wrote them.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/base/toml_fwd.h"

namespace kavelune {

struct FoundForm;

bool is_toml_datetime(const toml::node& node);

// The TOML text of a date, time or date-time node ("1979-05-27", "07:32:00.5",
// "1979-05-27T07:32:00-07:00"); empty for any other node.
std::string datetime_text(const toml::node& node);

// The words for a node of the wrong kind, in "invalid type: {}, expected {}" (found_text.h):
// "string \"a\"", "integer `5`", "floating point `1.5`", "boolean `true`", a date-time as
// `form` says, "sequence" for an array and "map" for a table.
std::string found_text(const toml::node& node, const FoundForm& form);

}  // namespace kavelune
