/*
 * Maps each data root as written to the folder it is worked from, remembered in one process-wide
 * map behind a mutex. data_root goes to the file system only when the map has no entry for the
 * path. resolve_data_roots asks for roots ahead of use, then walks the map to log links not yet
 * logged.
 */
#include "kavelune/config/data_roots.h"

#include <map>
#include <mutex>
#include <string>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/resolve_path.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTargetDataRoots = "kavelune::config::data_dirs";

struct Root {
  fs::path resolved;
  bool link = false;
  // Stays false while info logging is off, so a later pass can still log the link.
  bool logged = false;
};

struct Roots {
  std::mutex mutex;
  std::map<std::string, Root> by_written;  // the written root's normal form as text
};

Roots& roots() {
  static Roots* r = new Roots;  // never destroyed: asked from threads until the exit
  return *r;
}

void log_link_root(const fs::path& written, Root& root) {
  if (!root.link || root.logged || !log::enabled(log::Level::info, kLogTargetDataRoots)) return;
  log::info(kLogTargetDataRoots, "数据目录是链接，按其指向使用: {} → {}", path_to_utf8(written),
            path_to_utf8(root.resolved));
  root.logged = true;
}

}  // namespace

fs::path data_root(const fs::path& written) {
  const fs::path normal = written.lexically_normal();
  Roots& r = roots();
  // Held through the lookup, the resolving and the insert, so threads asking first at the same
  // time get one answer.
  std::lock_guard lock(r.mutex);
  // "/d/./logs" and "/d/logs" share one entry; a plain folder is answered in the spelling that was
  // asked first.
  if (const auto known = r.by_written.find(path_to_utf8(normal)); known != r.by_written.end()) {
    return known->second.resolved;
  }
  const platform::EntryKind kind = platform::entry_kind(normal);
  if (kind == platform::EntryKind::Missing) return written;
  Root root{.resolved = written};
  if (kind == platform::EntryKind::Link) {
    auto resolved = platform::resolve_path(normal);
    if (!resolved) {
      // A dangling link is no folder of the user's: it stays a link, which no writer follows.
      log::warn(kLogTargetDataRoots, "数据目录链接无法解析，不经由它读写: {}: {}", path_to_utf8(written),
                platform::os_error_text(resolved.error()));
      // Not stored, so the next call tries the link again.
      return written;
    }
    root = {.resolved = std::move(*resolved), .link = true};
  }
  log_link_root(written, root);
  return r.by_written.emplace(path_to_utf8(normal), std::move(root)).first->second.resolved;
}

std::optional<fs::path> data_root(const std::optional<fs::path>& written) {
  if (!written) return std::nullopt;
  return data_root(*written);
}

void resolve_data_roots(const DataDirs& dirs) {
  const std::optional<fs::path> user = dirs.user_data_dir();
  if (user) {
    (void)data_root(*user / "themes");
    (void)data_root(*user / "schemas");
  }
  (void)dirs.local_data_dir();
  (void)dirs.cache_dir();
  (void)dirs.logs_dir();
  Roots& r = roots();
  // Taken only after the data_root calls above, which lock this same non-recursive mutex.
  std::lock_guard lock(r.mutex);
  for (auto& [written, root] : r.by_written) log_link_root(path_from_utf8(written), root);
}

}  // namespace kavelune::config
