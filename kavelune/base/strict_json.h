// kavelune/store/strict_json_p.h: JSON values of the store read strictly. Private.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "kavelune/base/result.h"

namespace kavelune::store {

// Like nlohmann's parser, but a key given twice in one object is an error rather than the
// last one winning. Whitespace may surround the value; anything else after it fails. Objects at
// nesting depth `lenient_depth` (0 = the root) keep the later of a repeated key instead.
Result<nlohmann::json> parse_strict_json(std::string_view text, int lenient_depth = -1);

// "integer", "string", ... for the error texts.
std::string_view json_kind(const nlohmann::json& value);

}  // namespace kavelune::store
