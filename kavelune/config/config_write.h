// kavelune/config/config_write.h: the configuration as an in-memory TOML value, the bottom
// layer of every configuration load.
//
// Every record becomes a table and every field one key named like the field. The tables of this
// form are sorted by key; the field order survives only in the document and JSON forms.
#pragma once

#include "kavelune/base/toml_fwd.h"

#include "kavelune/base/result.h"
#include "kavelune/config/config.h"
#include "kavelune/config/config_fields.h"

namespace kavelune::config {

// The root table with the seven sections. Optional texts that are absent and an empty
// `schema.special_modes` are left out. Fails only with "u64 value was too large", for an
// unsigned 64-bit value of 2^63 or more, which TOML cannot hold.
Result<toml::table> serialize_config_toml_value(const Config& config);

// Any record of the model by its field table.
Result<toml::table> serialize_record_toml_value(const RecordDesc& desc, const void* record);

}  // namespace kavelune::config
