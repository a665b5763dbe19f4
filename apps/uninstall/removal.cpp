#include "apps/uninstall/removal.h"

#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "apps/uninstall/safety.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/windows_path.h"

namespace kavelune::uninstall {

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : out;
}

namespace {

struct PendingList {
  std::mutex lock;
  std::vector<PendingRemoval> entries;
};

PendingList& pending() {
  static PendingList list;
  return list;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

struct OwnIdentity {
  std::string file_name;
  std::filesystem::path canonical;
};

std::mutex identity_lock;
std::optional<std::optional<OwnIdentity>> identity;

const std::optional<OwnIdentity>& own_identity() {
  std::lock_guard guard(identity_lock);
  if (!identity) {
    auto exe = sys().executable_path();
    if (!exe || !exe->has_filename()) {
      identity.emplace(std::nullopt);
    } else {
      identity.emplace(OwnIdentity{path_to_utf8(exe->filename()), canonical_or_same(*exe)});
    }
  }
  return *identity;
}

bool is_hex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'); }

bool already_aside(std::string_view name) {
  const size_t at = name.find(".old_");
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view tail = name.substr(at + 5);
  return tail.size() == 8 && std::all_of(tail.begin(), tail.end(), is_hex);
}

}  // namespace

bool schedule_removal_at_reboot(const std::filesystem::path& path) {
  const bool queued = sys().delete_at_reboot(path) == 0;
  record_pending_removal(path, queued);
  return queued;
}

void record_pending_removal(const std::filesystem::path& path, bool queued) {
  std::lock_guard guard(pending().lock);
  for (PendingRemoval& entry : pending().entries) {
    if (same_path(entry.path, path)) {
      entry.queued = entry.queued || queued;
      return;
    }
  }
  pending().entries.push_back({path, queued});
}

std::vector<PendingRemoval> pending_removals_snapshot() {
  std::lock_guard guard(pending().lock);
  return pending().entries;
}

std::string pending_removal_summary() {
  const std::vector<PendingRemoval> list = pending_removals_snapshot();
  const size_t unqueued = static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const auto& e) { return !e.queued; }));
  if (list.empty()) return {};
  if (unqueued > 0) return fmt::format("{} 个文件待重启后清理（其中 {} 个未能排入删除队列）", list.size(), unqueued);
  return fmt::format("{} 个文件待重启后清理", list.size());
}

std::filesystem::path rename_aside(const std::filesystem::path& path) {
  // Wine renames what a link points at rather than the link.
  if (!path.has_filename() || platform::entry_kind(path) == platform::EntryKind::Link) return path;
  const std::string name = path_to_utf8(path.filename());
  if (already_aside(name)) return path;
  const std::filesystem::path aside =
      path.parent_path() / path_from_utf8(fmt::format("{}.old_{:08x}", name, sys().random_u32()));
  return platform::rename_path(path, aside) == 0 ? aside : path;
}

bool locked_file_fallback(const std::filesystem::path& path) {
  // A link is never queued: a deletion at restart is not ours to watch, and might go through it.
  if (platform::entry_kind(path) == platform::EntryKind::Link) return false;
  return schedule_removal_at_reboot(rename_aside(path));
}

namespace {

bool is_running_program(const std::filesystem::path& path) {
  const std::optional<OwnIdentity>& self = own_identity();
  // Compared as Windows compares names: an install location written in other letter case still
  // holds the running program, which must stay where it is.
  return self && equals_ignoring_ascii_case(path_to_utf8(path.filename()), self->file_name) &&
         platform::windows_compare_form(path_to_utf8(canonical_or_same(path))) ==
             platform::windows_compare_form(path_to_utf8(self->canonical));
}

// The removal of a tree by its own handles: each folder's entries are deleted relative to the
// folder that listed them, so a folder swapped for a link meanwhile is never followed. A file
// that will not go is renamed aside in its folder and queued; a folder that will not go is queued
// unless it holds the running program or a link that stayed.
class ThoroughRemoval final : public platform::TreeVisitor {
 public:
  explicit ThoroughRemoval(std::vector<std::filesystem::path>& kept) : kept_(kept) { open_folder(); }

  bool visit(platform::WalkedEntry& entry) override {
    switch (entry.kind()) {
      case platform::EntryKind::Missing: return false;
      case platform::EntryKind::Directory: open_folder(); return true;
      case platform::EntryKind::Link:
        // As a link only; one that resists is left whole (see the header).
        if (entry.remove() != 0) kept_.push_back(entry.path());
        return false;
      case platform::EntryKind::File: break;
    }
    if (is_running_program(entry.path())) {
      folders_.back().found = true;
    } else if (entry.remove() != 0) {
      set_aside(entry);
    }
    return false;
  }

  void leave(platform::WalkedEntry& folder, uint32_t listed) override {
    const bool found = close_folder(folder.path(), listed, [&] { return folder.remove(); });
    folders_.back().found = folders_.back().found || found;
  }

  // The walked root itself, by the caller's path: true when the running program was inside.
  bool close_root(const std::filesystem::path& root, uint32_t listed) {
    return close_folder(root, listed, [&] { return platform::remove_empty_directory(root); });
  }

 private:
  struct Folder {
    size_t kept_before = 0;
    bool found = false;
  };

  void open_folder() { folders_.push_back({kept_.size(), false}); }

  template <typename Remove>
  bool close_folder(const std::filesystem::path& path, uint32_t listed, Remove remove) {
    const Folder folder = folders_.back();
    folders_.pop_back();
    if (listed != 0) {
      record_pending_removal(path, false);
      return false;
    }
    if (remove() == 0 || folder.found) return folder.found;
    // A folder that still holds a link cannot go at restart either.
    if (kept_.size() == folder.kept_before) schedule_removal_at_reboot(path);
    return false;
  }

  // rename_aside and the queue for a file the walk met: renamed by its handle in its folder.
  static void set_aside(platform::WalkedEntry& file) {
    std::filesystem::path path = file.path();
    const std::string name = path_to_utf8(path.filename());
    if (!already_aside(name)) {
      const std::filesystem::path aside = path_from_utf8(fmt::format("{}.old_{:08x}", name, sys().random_u32()));
      if (file.rename_within_folder(aside) == 0) path = path.parent_path() / aside;
    }
    schedule_removal_at_reboot(path);
  }

  std::vector<std::filesystem::path>& kept_;
  std::vector<Folder> folders_;
};

}  // namespace

bool remove_tree_thoroughly(const std::filesystem::path& folder, std::vector<std::filesystem::path>* links_kept) {
  std::vector<std::filesystem::path> unread;
  std::vector<std::filesystem::path>& kept = links_kept ? *links_kept : unread;
  if (platform::entry_kind(folder) == platform::EntryKind::Link) {
    if (platform::remove_tree(folder) != 0) kept.push_back(folder);
    return false;
  }
  ThoroughRemoval removal(kept);
  const uint32_t listed = platform::walk_tree(folder, removal, platform::WalkFor::Change);
  return removal.close_root(folder, listed);
}

std::string kept_link_warning(const std::filesystem::path& link) {
  return fmt::format("链接未能删除，它和它指向的目录均已保留: {}", path_to_utf8(link));
}

namespace {

// The copy of a tree read by its own handles, a folder swapped for a link after it was listed
// never followed, so nothing outside the tree lands in the copy; and written by the handles of
// the folders it made (platform::NewFolder), each folder and file new, so the elevated copy
// never writes through a link put into the user's folder where it goes.
class TreeCopy final : public platform::TreeVisitor {
 public:
  TreeCopy(platform::NewFolder destination, std::vector<std::filesystem::path>* skipped) : skipped_(skipped) {
    folders_.push_back(std::move(destination));
  }

  bool visit(platform::WalkedEntry& entry) override {
    if (!copied) return false;  // the first error ends the copy
    const std::filesystem::path name = entry.path().filename();
    switch (entry.kind()) {
      case platform::EntryKind::Directory: {
        auto made = folders_.back().create_folder(name);
        if (!made) {
          copied = fail("创建 {} 失败: {}", path_to_utf8(entry.path()), platform::os_error_text(made.error()));
          return false;
        }
        folders_.push_back(std::move(*made));
        return true;
      }
      case platform::EntryKind::File: {
        auto bytes = entry.read();
        const uint32_t code = bytes ? folders_.back().create_file(name, *bytes) : bytes.error();
        if (code != 0) copied = fail("复制 {} 失败: {}", path_to_utf8(entry.path()), platform::os_error_text(code));
        return false;
      }
      case platform::EntryKind::Link:
        // Links are neither followed nor copied: a link to C:\ would copy the disk.
        if (skipped_) skipped_->push_back(entry.path());
        return false;
      case platform::EntryKind::Missing: return false;
    }
    return false;
  }

  void leave(platform::WalkedEntry& folder, uint32_t listed) override {
    folders_.pop_back();
    if (listed != 0 && copied) {
      copied = fail("读取 {} 失败: {}", path_to_utf8(folder.path()), platform::os_error_text(listed));
    }
  }

  Result<void> copied;

 private:
  std::vector<platform::NewFolder> folders_;  // the copy's folder of the one being walked, and those above it
  std::vector<std::filesystem::path>* skipped_;
};

}  // namespace

Result<void> copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
                       std::vector<std::filesystem::path>* skipped) {
  // Written by the elevated uninstaller into a folder of the user's: into a folder it makes
  // itself, never into one (or through a link) that stood at the name.
  if (destination.has_parent_path()) {
    if (const uint32_t code = platform::create_directories(destination.parent_path()); code != 0) {
      return fail("创建 {} 失败: {}", path_to_utf8(destination), platform::os_error_text(code));
    }
  }
  auto folder = platform::NewFolder::create(destination);
  if (!folder) return fail("创建 {} 失败: {}", path_to_utf8(destination), platform::os_error_text(folder.error()));
  TreeCopy copy(std::move(*folder), skipped);
  if (const uint32_t code = platform::walk_tree(source, copy, platform::WalkFor::Read); code != 0) {
    return fail("读取 {} 失败: {}", path_to_utf8(source), platform::os_error_text(code));
  }
  return copy.copied;
}

void clear_pending_removals_for_test() {
  std::lock_guard guard(pending().lock);
  pending().entries.clear();
}

void reset_own_identity_for_test() {
  std::lock_guard guard(identity_lock);
  identity.reset();
}

}  // namespace kavelune::uninstall
