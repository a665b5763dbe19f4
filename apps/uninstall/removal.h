// apps/uninstall/removal.h: files in use moved aside and queued for deletion at the next
// restart, the process-wide list of them, and the removal of a tree entry by entry.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::uninstall {

struct PendingRemoval {
  std::filesystem::path path;
  bool queued = false;  // the system accepted it for deletion at restart
  friend bool operator==(const PendingRemoval&, const PendingRemoval&) = default;
};

// The path with its links and "." and ".." resolved as far as it exists; the path itself when
// that cannot be done.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

// Asks for deletion at the next restart and records the outcome.
bool schedule_removal_at_reboot(const std::filesystem::path& path);
// Adds the path, or marks an entry of the same path queued when either attempt was.
void record_pending_removal(const std::filesystem::path& path, bool queued);
std::vector<PendingRemoval> pending_removals_snapshot();
// "", "{} 个文件待重启后清理" or "{} 个文件待重启后清理（其中 {} 个未能排入删除队列）".
std::string pending_removal_summary();

// The file renamed to "<name>.old_<8 hex>" in its folder; the old path when that is not possible,
// the name already ends that way, or the path is a link.
std::filesystem::path rename_aside(const std::filesystem::path& path);
// rename_aside, then schedule_removal_at_reboot on what it yields; false for a link, which is
// left as it is.
bool locked_file_fallback(const std::filesystem::path& path);

// Removes a folder tree entry by entry through the walk's own handles (platform::walk_tree), links
// as links; locked entries go aside (renamed in their folder by handle) and are queued; the
// running program stays with the folders on its way. True when it was found inside.
// A link or junction that will not go as a link (Wine 8 removes a link to a folder that holds
// files only by emptying that folder) stays as it is, neither renamed nor queued, with the
// folders around it, and is added to `links_kept`.
bool remove_tree_thoroughly(const std::filesystem::path& folder, std::vector<std::filesystem::path>* links_kept = nullptr);

// The warning for a link that stayed: "链接未能删除，它和它指向的目录均已保留: {}".
std::string kept_link_warning(const std::filesystem::path& link);

// Copies a folder tree, each file read through the walk's own handle (a folder swapped for a
// link meanwhile is not followed); links are skipped (their targets are not ours to copy) and
// added to `skipped`, in the order met. `destination` and the folders in it are made new: one
// that already stands there (a link planted at the name included) is refused. The first error
// ends the copy.
Result<void> copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
                       std::vector<std::filesystem::path>* skipped = nullptr);

// Tests only.
void clear_pending_removals_for_test();
void reset_own_identity_for_test();

}  // namespace kavelune::uninstall
