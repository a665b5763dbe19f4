// kavelune/config/variant.h
#pragma once

#include <filesystem>
#include <optional>

#include "kavelune/platform/env.h"

namespace kavelune::config {

// A development build keeps its data, pipes and mutex apart from a release build: the
// variable KAVELUNE_VARIANT decides when it is set and readable ("dev" in any ASCII case, not
// trimmed); otherwise a program whose file stem ends with "_dev" is the development variant.
// `executable` is the running program's path, absent when it cannot be determined.
bool detect_dev_variant(const platform::EnvReader& env, const std::optional<std::filesystem::path>& executable);

// The process's variant, decided once on first use (see data_dirs.h).
bool is_dev_variant();

}  // namespace kavelune::config
