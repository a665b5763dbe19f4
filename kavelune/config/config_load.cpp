/*
 * Builds the effective Config from the defaults and up to two files, and also hands out merged
 * tables that have not been read into a record. merge_layer joins read_config_layer, which turns a
 * file into a table or none, with deep_merge_toml, which folds that table into the base.
 * load_config runs this once per layer, then rewrites legacy keys, reads the table and migrates
 * the record; each step relies on the one before. An unusable file costs only its own layer, while
 * a failure to write the defaults or to read the merged table is returned to the caller.
 */
#include "kavelune/config/config_load.h"

#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_migrate.h"
#include "kavelune/config/config_read.h"
#include "kavelune/config/config_write.h"
#include "kavelune/config/data_dirs.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kavelune::config";
constexpr std::string_view kFileName = "config.toml";

// Gives null when either step is missing or is not a table. Indexing a toml::table yields a view
// and inserts nothing, unlike a std::map, so a lookup leaves root as it was.
toml::table* table_at(toml::table& root, std::string_view a, std::string_view b) {
  toml::table* first = root[a].as_table();
  return first ? (*first)[b].as_table() : nullptr;
}

// The quick_mix elements of schema.mix_modes, when that is an array.
template <typename Fn>
void for_each_quick_mix(toml::array& modes, Fn&& fn) {
  for (toml::node& element : modes) {
    toml::table* mode = element.as_table();
    // Elements of another type, and modes whose id is missing or not a string, are passed over
    // here and left for deserialize_config to judge.
    if (mode == nullptr) continue;
    const auto* id = mode->get_as<std::string>("id");
    if (id != nullptr && id->get() == "quick_mix") fn(*mode);
  }
}

// Two keys of schema.quick_input that older files used for what the quick_mix mode now holds.
void rewrite_legacy_keys(toml::table& merged) {
  toml::table* quick_input = table_at(merged, "schema", "quick_input");
  toml::table* schema = merged["schema"].as_table();
  toml::array* modes = schema ? schema->get_as<toml::array>("mix_modes") : nullptr;
  // Without the old section there is nothing to carry over. A file that sets only the old keys
  // still gets past this point, because the defaults table has already supplied mix_modes.
  if (quick_input == nullptr || modes == nullptr) return;

  // get_as gives null for a missing key or another type, so only an explicit false acts; true does
  // not put "english" back into a list that lacks it.
  if (const auto* english = quick_input->get_as<bool>("enable_english"); english && !english->get()) {
    for_each_quick_mix(*modes, [](toml::table& mode) {
      if (toml::array* members = mode.get_as<toml::array>("members")) {
        // Counts down so that an erase moves only elements already seen. With english, x, english:
        // index 2 is erased, 1 is kept and 0 is erased, leaving x. Counting up would skip the
        // element that slides into the gap.
        for (std::size_t i = members->size(); i-- > 0;) {
          const auto* member = members->get_as<std::string>(i);
          if (member != nullptr && member->get() == "english") members->erase(members->begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    });
    log::info(kTarget, "Migrated quick_input.enable_english=false into quick_mix members");
  }

  // Here both values act: true gives "vertical" and false gives "follow", and either one replaces
  // a candidate_layout the mode already has.
  if (const auto* vertical = quick_input->get_as<bool>("force_vertical")) {
    const bool on = vertical->get();
    const std::string_view layout = on ? "vertical" : "follow";
    for_each_quick_mix(*modes, [&](toml::table& mode) { mode.insert_or_assign("candidate_layout", std::string(layout)); });
    log::info(kTarget, "Migrated quick_input.force_vertical={} into quick_mix candidate_layout={}", on, layout);
  }
}

Result<toml::table> defaults_table() { return serialize_config_toml_value(Config{}); }

// Tells whether the layer was used. On false the base is untouched, since the file is parsed in
// full before the merge begins.
bool merge_layer(toml::table& base, const fs::path& folder) {
  std::optional<toml::table> layer = read_config_layer(folder / kFileName);
  if (!layer) return false;
  deep_merge_toml(base, std::move(*layer));
  return true;
}

}  // namespace

ConfigFolders process_config_folders() { return {system_data_dir(), user_data_dir()}; }

std::optional<toml::table> read_config_layer(const fs::path& file) {
  const std::string shown = path_to_utf8(file);
  std::error_code ec;
  // The overload with an error code reports instead of throwing, and an error it reports is
  // treated like an absent file.
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) {
    log::debug(kTarget, "Config file absent: {}", shown);
    return std::nullopt;
  }
  std::string text;
  // Caught before read_file, so the log gives this reason whatever reading a folder would report.
  if (fs::is_directory(status)) {
    log::info(kTarget, "Cannot read config {}: {}", shown, "is a directory");
    return std::nullopt;
  }
  if (Result<std::string> read = read_file(file); !read) {
    log::info(kTarget, "Cannot read config {}: {}", shown, read.error().message);
    return std::nullopt;
  } else {
    text = std::move(*read);
  }
  // Checked before parsing, so that stray bytes are logged as an encoding problem and not as a
  // syntax error at some position.
  if (!is_valid_utf8(text)) {
    log::info(kTarget, "Cannot read config {}: {}", shown, "stream did not contain valid UTF-8");
    return std::nullopt;
  }
  try {
    return parse_toml_document(text, shown);
  } catch (const toml::parse_error& e) {
    log::info(kTarget, "Skip invalid config {}: {} at line {} column {}", shown, e.description(),
              e.source().begin.line, e.source().begin.column);
    return std::nullopt;
  }
}

void deep_merge_toml(toml::table& base, toml::table&& overlay) {
  for (auto&& [key, value] : overlay) {
    toml::node* existing = base.get(key.str());
    // Recursion needs a table on both sides. Merging y = 'two' into a table t with x = 1 and y = 2
    // keeps x and changes y; v = 5 over a table v, or a table over a = 1, takes the whole place.
    if (existing != nullptr && existing->is_table() && value.is_table()) {
      deep_merge_toml(*existing->as_table(), std::move(*value.as_table()));
    } else {
      // Moved, not copied: copies lose the source positions that recover file order.
      value.visit([&](auto& node) { base.insert_or_assign(key, std::move(node)); });
    }
  }
}

Result<toml::table> load_layer_table(const std::optional<fs::path>& folder) {
  Result<toml::table> base = defaults_table();
  if (!base) return base;
  // The answer is ignored on purpose of the result's meaning: without a usable file the plain
  // defaults are still a success.
  if (folder) merge_layer(*base, *folder);
  return base;
}

std::optional<toml::table> load_system_baseline(const std::optional<fs::path>& system_folder) {
  if (!system_folder) return std::nullopt;
  std::error_code ec;
  // load_layer_table succeeds without a file, so this test is what keeps bare defaults from
  // passing as a baseline. It asks only for a regular file; one that does not parse still yields
  // the defaults.
  if (!fs::is_regular_file(*system_folder / kFileName, ec)) return std::nullopt;
  Result<toml::table> table = load_layer_table(system_folder);
  if (!table) return std::nullopt;
  return std::move(*table);
}

std::optional<toml::table> load_system_baseline() { return load_system_baseline(system_data_dir()); }

Result<Config> load_config(const ConfigFolders& folders) {
  Result<toml::table> merged = defaults_table();
  if (!merged) return fail(merged.error());
  // Goes in before the user layer, so that the user's value wins where both files set a key.
  if (folders.system && merge_layer(*merged, *folders.system)) {
    log::info(kTarget, "Loaded system config: {}", path_to_utf8(*folders.system / kFileName));
  }
  if (!folders.user) {
    // The user layer is optional: the tools and benchmarks read the system layer alone, and a
    // process without a user folder is told so where that folder is looked for.
    log::debug(kTarget, "User config dir unavailable, user layer skipped");
  } else if (merge_layer(*merged, *folders.user)) {
    log::info(kTarget, "Loaded user config: {}", path_to_utf8(*folders.user / kFileName));
  }
  // Has to wait for both merges, since an old key may come from one layer and mix_modes from
  // another, and has to precede the read, which takes the rewritten modes into the Config.
  rewrite_legacy_keys(*merged);
  ReadResult<Config> config = deserialize_config(*merged);
  if (!config) {
    // Callers go on with the defaults, which drops every user setting for this run.
    log::warn(kTarget, "Config load failed: {}", config.error().to_string());
    return fail(config.error().to_error());
  }
  migrate_config(*config);
  return std::move(*config);
}

Result<Config> load_config(const std::optional<fs::path>& system_folder) {
  return load_config(ConfigFolders{system_folder, user_data_dir()});
}

}  // namespace kavelune::config
