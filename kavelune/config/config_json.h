// kavelune/config/config_json.h: the configuration as JSON, for the control methods and the
// command line.
//
// The same keys, nesting, left-out keys and enumeration texts as the TOML form. Objects list
// their keys in ascending byte order; unsigned integers stay unsigned (their full 64-bit range
// included); a NaN or infinite float becomes null.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/config/config.h"

namespace kavelune::config {

Result<nlohmann::json> serialize_config_json_rpc(const Config& config);

// Shared with the scheme settings: the code-table options with their `frequency` and
// `auto_phrase` objects.
Result<nlohmann::json> serialize_codetable_global_json(const CodetableGlobal& codetable);
// Sets `candidate_layout` of `object` to the layout's name.
Result<void> serialize_candidate_layout_field(nlohmann::json& object, CandidateLayout layout);
// Sets `grammar` of `object` to {weight, model}.
Result<void> serialize_grammar_field(nlohmann::json& object, const PinyinGrammar& grammar);

// A kept TOML value as JSON; a date-time becomes {"$__toml_private_datetime": its TOML text}.
nlohmann::json kept_value_to_json(const KeptValue& value);

// A copy of the value at a dotted key of the JSON form: each segment (empty ones included) must
// name a member of an object; otherwise fails with "配置缺少键 " and the key as given.
Result<nlohmann::json> find_config_json_value(const nlohmann::json& root, std::string_view key);

}  // namespace kavelune::config
