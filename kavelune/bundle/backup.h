// kavelune/bundle/backup.h: the whole-user backup: configuration files, optionally the runtime
// state, every scheme's user data, the user's phrases, optionally the statistics, and the
// user's scheme, override and theme files, in one bundle.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/store/stats.h"

namespace kavelune::store {
class Store;
}

namespace kavelune::bundle {

// Each absent when the caller cannot resolve its folder.
struct BackupSources {
  std::optional<std::filesystem::path> config;            // config.toml of the user data folder
  std::optional<std::filesystem::path> compat;            // compat.toml
  std::optional<std::filesystem::path> schemas;           // the user scheme folder
  std::optional<std::filesystem::path> schema_overrides;  // schema_overrides of the user data folder
  std::optional<std::filesystem::path> themes;            // the user theme folder
  std::optional<std::filesystem::path> state;             // state.toml of the local data folder
};

struct BackupOutcome {
  std::filesystem::path path;
  std::vector<std::string> entries;  // in writing order, manifest.toml not among them
  // What the walk of the user's folders left out, one line each: "<entry name>: 链接，未备份".
  std::vector<std::string> left_out;
};

// Writes the bundle at `output` (folders made as needed). Nothing reaches `output` unless the
// whole bundle was built: a failure leaves what stood there before.
Result<BackupOutcome> export_backup_bundle(store::Store& store, const BackupSources& sources,
                                           const std::filesystem::path& output, std::string_view created_at,
                                           bool include_stats, bool include_state);

// The regular files below `folder` as (prefix + relative name with "/", path), sorted by name.
// Links and junctions below `folder`, to files or folders, are passed over: what they point at
// is not the user's data (and a link back to an ancestor cannot make the walk endless); each
// one's name (prefix + relative name) goes to `links` when given. A `folder` that is itself a
// link is walked.
Result<std::vector<std::pair<std::string, std::filesystem::path>>> collect_dir_files(
    const std::filesystem::path& folder, std::string_view prefix, std::vector<std::string>* links = nullptr);

// The `stats_meta` entry: one JSON object, fields in their declared order.
std::string stats_meta_json(const store::StatsMeta& meta);

}  // namespace kavelune::bundle
