// kavelune/bundle/restore.h: putting a backup bundle back, replacing or merging, section by
// section.
//
// Every taken entry is read, decoded and parsed before anything changes, so a damaged bundle
// changes nothing. The store's part is one transaction. Files are written to temporaries
// beside their targets first and moved over them once that transaction has committed; a
// failure before that removes the temporaries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/bundle/backup.h"

namespace kavelune::bundle {

// Where files go: the same places a backup reads them from, each absent when its folder cannot
// be resolved (its entries are then passed over).
using RestoreTargets = BackupSources;

struct RestoreReport {
  std::vector<std::string> restored;        // entry paths applied, in manifest order
  std::vector<std::string> conflicts;       // file entries left alone (merging, target exists)
  std::vector<std::string> schemas_touched; // schemes that received user data, ascending

  friend bool operator==(const RestoreReport&, const RestoreReport&) = default;
};

// The section a filter names for an entry type ("compat" is "config", "stats_meta" is "stats",
// scheme and override files "schemas", theme files "themes", every other type itself).
std::string_view section_of_type(std::string_view type);

// What a restore killed on the way left beside the store: its staged files are moved over
// their targets when the store's part had committed, removed otherwise. The service calls it
// once the store is open; every restore calls it first.
Result<void> finish_interrupted_restore(store::Store& store);

// `sections`: absent takes every entry, a list only the entries of the sections it names.
// A second restore while one is running is refused.
Result<RestoreReport> restore_backup_bundle(const std::filesystem::path& archive, store::Store& store,
                                            const RestoreTargets& targets, bool replace,
                                            const std::optional<std::vector<std::string>>& sections);

}  // namespace kavelune::bundle
