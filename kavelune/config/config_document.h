// kavelune/config/config_document.h: the configuration as one human-readable TOML document, the
// export form.
#pragma once

#include <string>

#include "kavelune/base/result.h"
#include "kavelune/config/config.h"

namespace kavelune::config {

// Every key of the TOML value form in field order: one header per table that holds plain values
// (and per element of an array of tables), arrays of two or more elements over several lines,
// map entries in ascending key order. 32-bit floats show the digits of their widened value
// (0.85f as 0.8500000238418579). Fails, without any text, with "out-of-range value for u64
// type" for an unsigned 64-bit value of 2^63 or more.
Result<std::string> serialize_config_document(const Config& config);

}  // namespace kavelune::config
