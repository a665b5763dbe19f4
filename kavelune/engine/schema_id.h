// kavelune/engine/schema_id.h: the one check a scheme id passes before the manager lets it
// name a file.
#pragma once

#include <string_view>

namespace kavelune::engine {

// Not empty, at most 64 bytes of ASCII letters, digits, "_", "-" and "."; no "..", no device
// name (the scheme module's rule for plain names).
bool is_valid_schema_id(std::string_view id);

}  // namespace kavelune::engine
