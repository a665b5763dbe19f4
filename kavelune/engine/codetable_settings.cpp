/*
 * Works out a scheme's code-table settings in steps that build on each other: load the scheme by
 * its id, choose the base settings, then lay the scheme's own options over that base.
 */
#include "kavelune/engine/codetable_settings.h"

#include "kavelune/scheme/codetable_merge.h"
#include "kavelune/scheme/schema_load.h"

namespace kavelune::engine {

CodetableSettings codetable_settings_base(const scheme::Schema* schema, const CodetableSettings& global) {
  // The null test guards the member access, and a null schema falls through to the global
  // settings.
  if (schema && schema->overlay) return CodetableSettings{};
  return global;
}

CodetableSettings merged_codetable_settings(const scheme::Schema* schema, const CodetableSettings& global) {
  return scheme::merge_codetable_options(codetable_settings_base(schema, global),
                                         schema ? &schema->engine.codetable : nullptr);
}

CodetableSettings effective_codetable_settings(std::string_view id,
                                               const std::optional<std::filesystem::path>& resource_dir,
                                               const std::optional<std::filesystem::path>& overrides_dir,
                                               const std::optional<std::filesystem::path>& user_data_dir,
                                               const CodetableSettings& global) {
  const auto schema = scheme::load_schema(id, resource_dir, overrides_dir, user_data_dir);
  // The pointer borrows from the local optional, which lives until the call returns.
  return merged_codetable_settings(schema ? &*schema : nullptr, global);
}

}  // namespace kavelune::engine
