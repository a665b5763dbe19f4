/*
 * Holds the file operations built on the platform's own calls: copying a walked entry, replacing a
 * file's contents, reporting listed folders to a test hook and looking for links on a path.
 * copy_to reads the entry and passes the bytes to replace_contents, which answers 0 or a system
 * error code.
 */
#include "kavelune/platform/file_ops.h"

#include <atomic>
#include <cerrno>

#include "kavelune/base/new_file.h"

#include "kavelune/platform/file_ops_p.h"

namespace kavelune::platform {

namespace {

std::atomic<WalkHook> walk_hook{nullptr};

}  // namespace

void set_walk_hook_for_test(WalkHook hook) { walk_hook.store(hook); }

uint32_t detail::replace_contents(const std::filesystem::path& to, std::string_view bytes, unsigned mode) {
#ifdef _WIN32
  constexpr uint32_t kWriteFault = 29;  // ERROR_WRITE_FAULT
#else
  constexpr uint32_t kWriteFault = EIO;
#endif
  std::filesystem::path temp = to;
  temp += ".tmp";
  auto file = NewFile::create_fresh(temp, mode);
  if (!file) return file.error().code;
  // The target is touched only by the move below, after the bytes are written and synced, so a
  // failed write leaves the old file in place.
  if (!file->write_and_sync(bytes)) return kWriteFault;
  const std::error_code moved = file->move_over(to);
  return moved ? static_cast<uint32_t>(moved.value()) : 0;
}

uint32_t WalkedEntry::copy_to(const std::filesystem::path& to) {
  auto bytes = read();
  if (!bytes) return bytes.error();
  return detail::replace_contents(to, *bytes, 0666);
}

void detail::walk_listed(const std::filesystem::path& folder) {
  // Loaded once, so the pointer tested is the one called even if another thread clears the hook in
  // between.
  if (const WalkHook hook = walk_hook.load()) hook(folder);
}

std::optional<std::filesystem::path> first_link_below(const std::filesystem::path& root,
                                                      const std::filesystem::path& path) {
  // Compares the paths as text. Below /u, /u/a/../b gives b and is checked; /u/../x gives ../x and
  // /u itself gives ".", and both are answered with path.
  const std::filesystem::path rest = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (rest.empty() || *rest.begin() == ".." || *rest.begin() == ".") return path;
  std::filesystem::path at = root;
  for (const std::filesystem::path& part : rest) {
    // A trailing separator gives an empty last part.
    if (part.empty()) continue;
    at /= part;
    switch (entry_kind(at)) {
      case EntryKind::Link: return at;
      case EntryKind::Missing: return std::nullopt;  // nothing below a missing part exists
      case EntryKind::File:
      case EntryKind::Directory: break;
    }
  }
  return std::nullopt;
}

}  // namespace kavelune::platform
