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

// An entry a backup did not write, and why: its restore would have refused the whole bundle.
struct LeftOut {
  std::string path;    // the entry's name (bytes that are no UTF-8 shown as U+FFFD)
  std::string reason;  // the restore's own text for it

  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

struct BackupOutcome {
  std::filesystem::path path;
  std::vector<std::string> entries;  // in writing order, manifest.toml not among them
  // What the backup left out, in the order met: entries its own restore would refuse the whole
  // bundle for, and links, which are never followed.
  std::vector<LeftOut> left_out;
};

// Writes the bundle at `output` (folders made as needed). Nothing reaches `output` unless the
// whole bundle was built: a failure leaves what stood there before. An entry the restore would
// refuse, and so refuse the bundle for, is left out and named in the outcome: a name that is no
// file name on Windows or that Windows takes for another one's (check_entry_path, EntryNames,
// the same checks the restore makes), and what passes the reader's limits (ArchiveLimits).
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
