// tools/convert/system_settings.h: the engine settings an installation runs with, for the tools
// and benchmarks that build an EngineManager of their own: the system configuration of a data
// folder (its config.toml over the built-in defaults, no user layer), so that what they measure
// is what a user gets (the grammar model, the extra word list), or the bare defaults on request.
#pragma once

#include <filesystem>
#include <string>

#include "kavelune/base/result.h"
#include "kavelune/engine/settings.h"

namespace kavelune::tools {

// The [schema] and [input.temp_pinyin] settings of `data`'s system configuration, with the
// schemas it lists and `cache_dir` left to the caller. Fails when the file is there but cannot
// be read or parsed.
Result<engine::EngineSettings> system_engine_settings(const std::filesystem::path& data);

// Links what the build adds to the shipped schemes for pinyin (the grammar model `settings`
// names with its bounds file, and the libime_sc.dict.yaml word list, from the build's data
// folder `built`) into the schemes folder `schemas` of a scratch data folder. Returns what was
// missing ("" when nothing), so that the tool can say it measures without it.
std::string link_built_pinyin_data(const engine::EngineSettings& settings, const std::filesystem::path& built,
                                   const std::filesystem::path& schemas);

// What a tool prints about the configuration it ran with: the file and the grammar model, or
// that it ran on the built-in defaults.
std::string describe_engine_settings(const engine::EngineSettings& settings, const std::filesystem::path& data,
                                     bool bare);

}  // namespace kavelune::tools
