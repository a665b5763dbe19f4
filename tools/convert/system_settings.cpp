/*
 * Turns a data folder's configuration into engine settings, links the built pinyin files those
 * settings call for into a scratch schemes folder, and words the result for printing. The settings
 * from the first step feed the other two.
 */
#include "tools/convert/system_settings.h"

#include <fmt/format.h>

#include "kavelune/base/utf8.h"
#include "kavelune/config/config_load.h"

namespace kavelune::tools {

Result<engine::EngineSettings> system_engine_settings(const std::filesystem::path& data) {
  auto config = config::load_config(config::ConfigFolders{data, std::nullopt});
  if (!config) return fail(config.error());
  return engine::engine_settings_of(*config);
}

std::string link_built_pinyin_data(const engine::EngineSettings& settings, const std::filesystem::path& built,
                                   const std::filesystem::path& schemas) {
  namespace fs = std::filesystem;
  std::string missing;
  // Records a source that does not exist and goes on, so one call reports them all, joined by ",
  // ".
  const auto link = [&](const fs::path& relative) {
    const fs::path from = built / "schemas" / relative;
    std::error_code ec;
    if (!fs::exists(from)) {
      missing += (missing.empty() ? "" : ", ") + path_to_utf8(from);
      return;
    }
    fs::create_directories((schemas / relative).parent_path(), ec);
    // An old link must go first, since `create_symlink` does not overwrite. Only the link is
    // removed, not its target.
    fs::remove(schemas / relative, ec);
    // Made absolute because a relative target would be resolved from the link's own folder.
    fs::create_symlink(fs::absolute(from), schemas / relative, ec);
  };
  const auto& g = settings.pinyin.grammar;
  // A zero weight or an empty name means no model; `describe_engine_settings` tests the same, so
  // both must change together.
  if (g.weight != 0 && !g.model.empty()) {
    const fs::path model = fs::path("pinyin") / "grammar" / path_from_utf8(g.model);
    link(model);
    // The model's bounds file goes with it where the build made one.
    if (fs::path bounds = model; fs::exists(built / "schemas" / (bounds += ".bounds"))) link(bounds);
  }
  link("libime_sc.dict.yaml");
  return missing;
}

std::string describe_engine_settings(const engine::EngineSettings& settings, const std::filesystem::path& data,
                                     bool bare) {
  if (bare) return "configuration: built-in defaults (--bare), no grammar model";
  const auto& g = settings.pinyin.grammar;
  const std::string grammar =
      g.weight != 0 && !g.model.empty() ? fmt::format("grammar model {} at weight {}", g.model, g.weight) : "no grammar model";
  return fmt::format("configuration: {} ({})", path_to_utf8(data / "config.toml"), grammar);
}

}  // namespace kavelune::tools
