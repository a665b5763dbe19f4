// kavelune/engine/codetable_settings.h: a scheme's code-table settings in force.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "kavelune/engine/settings.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::engine {

// The base a scheme's own options are laid over: the built-in defaults for a special-mode
// scheme (one with [overlay]), else a copy of the global settings.
CodetableSettings codetable_settings_base(const scheme::Schema* schema, const CodetableSettings& global);

// The base with the scheme's [engine.codetable] options laid over it.
CodetableSettings merged_codetable_settings(const scheme::Schema* schema, const CodetableSettings& global);

// The same for a scheme id, loading its file; a scheme that cannot be loaded gives the global
// settings. Never fails.
CodetableSettings effective_codetable_settings(std::string_view id,
                                               const std::optional<std::filesystem::path>& resource_dir,
                                               const std::optional<std::filesystem::path>& overrides_dir,
                                               const std::optional<std::filesystem::path>& user_data_dir,
                                               const CodetableSettings& global);

}  // namespace kavelune::engine
