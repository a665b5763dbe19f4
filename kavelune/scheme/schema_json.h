// kavelune/scheme/schema_json.h: the JSON form of a scheme that the settings program edits.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "kavelune/base/result.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::scheme {

// Every section with every field; objects keep their keys in byte order (nlohmann::json sorts
// them). Absent optional values are null, except that `overlay` and the overlay's two comment
// templates are left out when absent, and a non-finite `half_life` is null.
Result<nlohmann::json> serialize_schema(const Schema& schema);

// Set the member "encoder" or "overlay" of `object` (null for an absent record).
Result<void> serialize_encoder_field(nlohmann::json& object, const std::optional<EncoderSpec>& encoder);
Result<void> serialize_overlay_field(nlohmann::json& object, const std::optional<OverlaySpec>& overlay);

}  // namespace kavelune::scheme
