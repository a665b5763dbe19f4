#include "apps/uninstall/removal.h"

#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "apps/uninstall/safety.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"

namespace kavelune::uninstall {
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

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path out = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : out;
}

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

bool remove_entries(const std::filesystem::path& folder, std::vector<std::filesystem::path>& kept) {
  if (platform::entry_kind(folder) == platform::EntryKind::Link) {
    if (platform::remove_tree(folder) != 0) kept.push_back(folder);
    return false;
  }
  auto entries = platform::list_directory(folder);
  if (!entries) {
    record_pending_removal(folder, false);
    return false;
  }
  bool found = false;
  const size_t kept_before = kept.size();
  const std::optional<OwnIdentity>& self = own_identity();
  for (const platform::DirEntry& entry : *entries) {
    switch (entry.kind) {
      case platform::EntryKind::Missing:
        continue;
      case platform::EntryKind::Directory:
        found = remove_entries(entry.path, kept) || found;
        continue;
      case platform::EntryKind::Link:
        // As a link only; one that resists is left whole (see the header).
        if (platform::remove_tree(entry.path) != 0) kept.push_back(entry.path);
        continue;
      case platform::EntryKind::File:
        break;
    }
    if (self && equals_ignoring_ascii_case(path_to_utf8(entry.path.filename()), self->file_name) &&
        canonical_or_same(entry.path) == self->canonical) {
      found = true;
      continue;
    }
    if (platform::delete_file(entry.path) == 0) continue;
    locked_file_fallback(entry.path);
  }
  if (platform::remove_empty_directory(folder) == 0) return found;
  if (found) return true;
  // A folder that still holds a link cannot go at restart either.
  if (kept.size() == kept_before) schedule_removal_at_reboot(folder);
  return false;
}

}  // namespace

bool remove_tree_thoroughly(const std::filesystem::path& folder, std::vector<std::filesystem::path>* links_kept) {
  std::vector<std::filesystem::path> unread;
  return remove_entries(folder, links_kept ? *links_kept : unread);
}

std::string kept_link_warning(const std::filesystem::path& link) {
  return fmt::format("链接未能删除，它和它指向的目录均已保留: {}", path_to_utf8(link));
}

Result<void> copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
                       std::vector<std::filesystem::path>* skipped) {
  if (const uint32_t code = platform::create_directories(destination); code != 0) {
    return fail("创建 {} 失败: {}", path_to_utf8(destination), platform::os_error_text(code));
  }
  auto entries = platform::list_directory(source);
  if (!entries) return fail("读取 {} 失败: {}", path_to_utf8(source), platform::os_error_text(entries.error()));
  for (const platform::DirEntry& entry : *entries) {
    const std::filesystem::path target = destination / entry.path.filename();
    if (entry.kind == platform::EntryKind::Directory) {
      if (auto copied = copy_tree(entry.path, target, skipped); !copied) return copied;
    } else if (entry.kind == platform::EntryKind::File) {
      if (const uint32_t code = platform::copy_file(entry.path, target); code != 0) {
        return fail("复制 {} 失败: {}", path_to_utf8(entry.path), platform::os_error_text(code));
      }
    } else if (entry.kind == platform::EntryKind::Missing) {
      return fail("读取 {} 失败", path_to_utf8(entry.path));
    } else if (skipped) {
      // Links are neither followed nor copied: a link to C:\ would copy the disk.
      skipped->push_back(entry.path);
    }
  }
  return {};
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
