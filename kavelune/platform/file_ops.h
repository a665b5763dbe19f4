// kavelune/platform/file_ops.h: the file operations of a program that removes what it installed:
// a tree walk that never follows a link or junction, deletion of read-only files, and removal at
// the next restart. Each answers 0 or a system error code (os_error.h).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kavelune::platform {

enum class EntryKind {
  Missing,    // nothing there, or it cannot be examined
  File,
  Directory,  // a real folder
  Link,       // a symbolic link, a junction or another reparse point: the name, never its target
};

// What is at `path` itself, links not followed.
EntryKind entry_kind(const std::filesystem::path& path);

struct DirEntry {
  std::filesystem::path path;
  EntryKind kind = EntryKind::Missing;
};
// Something is there (a file, a folder or a link).
inline bool path_exists(const std::filesystem::path& path) { return entry_kind(path) != EntryKind::Missing; }

std::expected<std::vector<DirEntry>, uint32_t> list_directory(const std::filesystem::path& path);

// Every entry below `root`, in no set order: folders are walked, while a link or junction below
// `root` is listed as a link and never entered, so the walk neither leaves `root` nor loops.
// `root` itself may be a link to a folder (user data moved elsewhere is still the user's).
std::expected<std::vector<DirEntry>, uint32_t> list_tree(const std::filesystem::path& root);

// The first entry on the way from `root` down to `path` (`path` included, `root` not) that is a
// link or junction, or none; what does not exist yet is no link. A write or delete below a user
// folder asks this first, so that it never lands outside the folder through a link. A `path`
// that is not below `root` as written is answered with itself: nothing outside is vouched for.
std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& root,
                                                      const std::filesystem::path& path);

// A file, or a link to a file. A read-only file is deleted too.
uint32_t delete_file(const std::filesystem::path& path);
// An empty folder, or a link to a folder (the link goes, its target stays).
uint32_t remove_empty_directory(const std::filesystem::path& path);
// A folder with all it holds; links inside go as links, their targets stay. A link at `path`
// itself is removed as a link. Stops at the first error (what went so far stays gone).
uint32_t remove_tree(const std::filesystem::path& path);
uint32_t rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
// Asks the system to delete `path` at the next restart (MoveFileExW with
// MOVEFILE_DELAY_UNTIL_REBOOT); systems without such a queue answer an error.
uint32_t delete_at_reboot(const std::filesystem::path& path);
// Copies a file, replacing what is at `to`.
uint32_t copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
uint32_t create_directories(const std::filesystem::path& path);

// The last write time as a FILETIME count (100 ns since 1601); none when it cannot be read.
std::optional<uint64_t> last_write_filetime(const std::filesystem::path& path);

// Appends `bytes` to the file (created when missing; shared for reading, writing and deletion) or
// replaces its content, without following a link at `path`: a link or junction planted in a
// shared folder such as %TEMP% is refused, never written through.
uint32_t append_file_no_follow(const std::filesystem::path& path, std::string_view bytes);
uint32_t write_file_no_follow(const std::filesystem::path& path, std::string_view bytes);

// A symbolic link to a folder (tests make the links the walks must not follow).
uint32_t create_directory_link(const std::filesystem::path& target, const std::filesystem::path& link);
// The same, except under Wine, whose CreateSymbolicLinkW makes nothing: there it is a symbolic
// link of the host system, which Wine shows as a reparse point (the link a user of Wine has).
// The second removes such a link (and only a link) again, also where Wine cannot.
uint32_t create_host_directory_link(const std::filesystem::path& target, const std::filesystem::path& link);
uint32_t remove_host_directory_link(const std::filesystem::path& link);
// Whether a link to a folder that holds files can be removed as a link. Not under Wine 8, which
// removes such a link only once the folder behind it is empty: there a removal that meets one
// fails, and what the link points at stays.
bool directory_links_removable();

// A new folder (an existing one is refused) that only administrators and the system may write:
// a program copied into it and started elevated cannot be swapped by the user's other programs.
// Mode 0700 on POSIX.
uint32_t create_admin_only_directory(const std::filesystem::path& path);

}  // namespace kavelune::platform
