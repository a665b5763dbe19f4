// kavelune/platform/file_ops.h: deleting, walking and writing user paths by handle. Each entry is
// opened without following it and judged by the opened handle; a folder's entries are listed
// from the folder's handle and opened relative to it; deletion goes through the opened handle
// (or relative to the folder's descriptor). A link or junction is removed as a link, never
// followed, entered or renamed through; where the system cannot remove one without deleting what
// it points at (Wine, whose calls all act on the target of a host link), it is left and the
// operation answers kLinkKept (os_error.h). Each answers 0 or a system error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavelune::platform {

enum class EntryKind {
  Missing,  // nothing there, or it cannot be examined
  File,
  Directory,  // a real folder
  Link,       // a symbolic link or a junction (a name-surrogate reparse point): the name, never
              // its target; other reparse points (cloud placeholders, deduplicated files) are
              // content
};

// What is at `path` itself, links not followed: under Wine a host link to a file is told by the
// name its handle resolves to, as Wine shows it with its target's attributes.
EntryKind entry_kind(const std::filesystem::path& path);

// Called by every walk (walk_tree, remove_tree, list_tree, list_directory) with each folder
// whose entries it has just listed from the folder's handle, before it opens or acts on any of
// them: a test swaps that folder for a link there, which a walk that acts by path would follow.
// Null stops it.
using WalkHook = void (*)(const std::filesystem::path& folder);
void set_walk_hook_for_test(WalkHook hook);

struct DirEntry {
  std::filesystem::path path;
  EntryKind kind = EntryKind::Missing;
};
// Something is there (a file, a folder or a link).
inline bool path_exists(const std::filesystem::path& path) { return entry_kind(path) != EntryKind::Missing; }

std::expected<std::vector<DirEntry>, uint32_t> list_directory(const std::filesystem::path& path);

// Every entry below `root`, in no set order: folders are walked, while a link or junction below
// `root` is listed as a link and never entered, so the walk neither leaves `root` nor loops.
// `root` itself may be a link to a folder (user data moved elsewhere is still the user's). Only
// for showing what is there: a caller that acts on the entries walks with walk_tree, since by
// the time it acts by path a folder may be a link.
std::expected<std::vector<DirEntry>, uint32_t> list_tree(const std::filesystem::path& root);

// An entry a walk met, open in the folder it was listed in: what is done to it goes through the
// walk's own handles, never by its path, so a folder swapped for a link meanwhile is not
// followed. Valid only during the visitor's call.
class WalkedEntry {
 public:
  // `root` joined with the names on the way down: for messages and for telling entries apart.
  const std::filesystem::path& path() const { return path_; }
  // File, Directory or Link, as judged by the entry's own handle.
  EntryKind kind() const { return kind_; }
  // Deletes the entry by its handle or its name in the walked folder: a file (read-only too), a
  // link as a link (kLinkKept where the system cannot), a folder once emptied.
  virtual uint32_t remove() = 0;
  // Renames the entry within its folder to `name` (no separators); a link is refused
  // (kLinkKept), as the system might move its target instead.
  virtual uint32_t rename_within_folder(const std::filesystem::path& name) = 0;
  // A file's bytes, read through its handle; a link is refused (kLinkNotFollowed).
  virtual std::expected<std::string, uint32_t> read() = 0;
  // The file's bytes written to `to` through a temporary beside it, as copy_file writes them (a
  // link at `to` is replaced, not written through).
  uint32_t copy_to(const std::filesystem::path& to);

 protected:
  WalkedEntry(std::filesystem::path path, EntryKind kind) : path_(std::move(path)), kind_(kind) {}
  ~WalkedEntry() = default;

 private:
  std::filesystem::path path_;
  EntryKind kind_;
};

// What a walk does with each entry below its root. A folder's entries are listed from its
// handle and opened relative to it, each judged by its handle.
class TreeVisitor {
 public:
  // Each entry, a folder before what it holds; for a folder, true enters it.
  virtual bool visit(WalkedEntry& entry) = 0;
  // A folder entered, after its entries (`listed` is 0, or the error that kept them from being
  // listed); its handle is still open, so `folder.remove()` takes this very folder.
  virtual void leave(WalkedEntry& folder, uint32_t listed) {
    (void)folder;
    (void)listed;
  }

 protected:
  ~TreeVisitor() = default;
};

// What the walk opens its entries for: deleting or renaming them, or reading them.
enum class WalkFor { Change, Read };

// Walks the tree below `root` (which may itself be a link to a folder: user data moved
// elsewhere is still the user's), handing each entry to `visitor`; links are met, never
// entered. Answers the error that kept `root` from being listed, else 0.
uint32_t walk_tree(const std::filesystem::path& root, TreeVisitor& visitor, WalkFor purpose);

// The first entry on the way from `root` down to `path` (`path` included, `root` not) that is a
// link or junction, or none; what does not exist yet is no link. A write or delete below a user
// folder asks this first, so that it never lands outside the folder through a link. A `path`
// that is not below `root` as written is answered with itself: nothing outside is vouched for.
std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& root,
                                                      const std::filesystem::path& path);

// A file, or a link (as a link). A read-only file is deleted too; a folder is refused.
uint32_t delete_file(const std::filesystem::path& path);
// An empty folder, or a link to a folder (the link goes, its target stays).
uint32_t remove_empty_directory(const std::filesystem::path& path);
// A folder with all it holds; links inside go as links, their targets stay. A link at `path`
// itself is removed as a link. Stops at the first error (what went so far stays gone).
uint32_t remove_tree(const std::filesystem::path& path);
// A link at `from` moves as a link, or is refused with kLinkKept where the system would move
// its target instead (Wine).
uint32_t rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
// Asks the system to delete `path` at the next restart (MoveFileExW with
// MOVEFILE_DELAY_UNTIL_REBOOT); systems without such a queue answer an error.
uint32_t delete_at_reboot(const std::filesystem::path& path);
// Copies a file, replacing what is at `to` through a temporary beside it (base::NewFile): a link
// at `from` is refused with kLinkNotFollowed, a link at `to` is replaced, not written through.
uint32_t copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
// A folder this process made where nothing stood, kept open: what is made in it is made relative
// to its handle, each folder and file new, so nothing another program puts on the way (a folder
// swapped for a link) is written through. For copies written with more rights than the owner of
// the place has (the elevated uninstaller's copy on the user's Desktop).
class NewFolder {
 public:
  // `path` made new in its folder (whose own links are the caller's); anything already there, a
  // link included, is refused.
  static std::expected<NewFolder, uint32_t> create(const std::filesystem::path& path);
  NewFolder(NewFolder&& other) noexcept;
  NewFolder& operator=(NewFolder&&) = delete;
  ~NewFolder();

  // A new folder `name` (one name) in this one.
  std::expected<NewFolder, uint32_t> create_folder(const std::filesystem::path& name) const;
  // A new file `name` (one name) in this one holding `bytes`, on the disk when this answers 0.
  uint32_t create_file(const std::filesystem::path& name, std::string_view bytes) const;

 private:
  explicit NewFolder(intptr_t handle) : handle_(handle) {}
  intptr_t handle_;  // the folder's descriptor (POSIX) or handle (Windows); -1 for none
};
// The folder and the missing ones on its way; the nearest one that exists may be a link to a
// folder (a root the user moved), in which the rest is made.
uint32_t create_directories(const std::filesystem::path& path);

// The last write time as a FILETIME count (100 ns since 1601); none when it cannot be read.
std::optional<uint64_t> last_write_filetime(const std::filesystem::path& path);

// The whole file at `path`, never read through a link there (kLinkNotFollowed).
std::expected<std::string, uint32_t> read_file_no_follow(const std::filesystem::path& path);

// The whole file at `relative` below `root`, opened from `root` down one name at a time, never
// through a link below `root` (kLinkNotFollowed); `root` itself is the caller's and may be a
// link. For reading what list_tree listed: a folder swapped for a link since is not followed.
// `relative` names a path below `root` (no root name, no "." or "..").
std::expected<std::string, uint32_t> read_file_below(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative);

// Appends `bytes` to the file (created when missing; shared for reading, writing and deletion) or
// replaces its content, without following a link at `path`: a link or junction planted in a
// shared folder such as %TEMP% is refused, never written through.
uint32_t append_file_no_follow(const std::filesystem::path& path, std::string_view bytes);
uint32_t write_file_no_follow(const std::filesystem::path& path, std::string_view bytes);
// The same file kept open for appending (binary), for a writer that appends line by line.
std::expected<std::FILE*, uint32_t> open_append_no_follow(const std::filesystem::path& path);

// A symbolic link to a folder (tests make the links the walks must not follow).
uint32_t create_directory_link(const std::filesystem::path& target, const std::filesystem::path& link);
// A symbolic link to `target`, a file or a folder, except under Wine, whose CreateSymbolicLinkW
// makes nothing: there it is a symbolic link of the host system (`ln -s`), the link a user of
// Wine has. `remove_host_link` removes such a link (and only a link) again, also where Wine
// cannot.
uint32_t create_host_link(const std::filesystem::path& target, const std::filesystem::path& link);
uint32_t remove_host_link(const std::filesystem::path& link);
inline uint32_t create_host_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return create_host_link(target, link);
}
inline uint32_t remove_host_directory_link(const std::filesystem::path& link) { return remove_host_link(link); }
// A junction (a mount point) at `link` to the folder `target`; an error where the system makes
// none (POSIX, and Wine 8, which has no FSCTL_SET_REPARSE_POINT).
uint32_t create_junction(const std::filesystem::path& target, const std::filesystem::path& link);
// Whether a link can be removed as a link. Not under Wine 8: there DeleteFileW, RemoveDirectoryW
// and deletion by handle all delete what a host link points at (a file, or a folder once it is
// empty) and keep the link, so a removal that meets a link refuses (kLinkKept).
bool links_removable();
inline bool directory_links_removable() { return links_removable(); }

// A new folder (an existing one is refused) that only administrators and the system may write:
// a program copied into it and started elevated cannot be swapped by the user's other programs.
// Mode 0700 on POSIX.
uint32_t create_admin_only_directory(const std::filesystem::path& path);

}  // namespace kavelune::platform
