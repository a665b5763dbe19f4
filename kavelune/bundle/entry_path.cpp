/*
 * Judges an archive entry's name, joins it to a folder and writes its bytes there. The steps build
 * on each other: check_entry_path works on the text alone, join_inside asks the disk about links
 * and expects a rest that already passed that check, and write_extracted_file takes the joined
 * path as given. EntryNames stands apart and holds state for one archive, the names taken so far.
 */
#include "kavelune/bundle/entry_path.h"

#include <algorithm>
#include <system_error>

#include "kavelune/base/confined_path.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"

namespace kavelune::bundle {

Result<std::string> check_entry_path(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return fail("非法条目(缺 {} 前缀): {}", prefix, path);
  const std::string_view rest = path.substr(prefix.size());
  if (rest.empty()) return fail("非法条目(空路径): {}", path);
  std::string slashed(rest);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  // A leading separator is a root (and "//x" a UNC server); any ":" is a drive or a stream.
  if (slashed.front() == '/' || slashed.find(':') != std::string::npos) return fail("非法条目(路径穿越): {}", path);
  size_t start = 0;
  bool first = true;
  while (start < slashed.size()) {
    // Without a further slash find gives npos, which min turns into the full length; start then
    // passes the end and the loop stops.
    const size_t end = std::min(slashed.find('/', start), slashed.size());
    const std::string_view part = std::string_view(slashed).substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // "." is refused as the first part but skipped later: "./x" fails, "a/./b.toml" passes.
    if (part == ".." || (part == "." && first)) return fail("非法条目(路径穿越): {}", path);
    first = false;
    if (part == ".") continue;
    if (!is_portable_file_name(part)) return fail("非法条目(文件名不可用): {}", path);
  }
  // The original spelling goes back, not the slashed copy, so join_inside has to turn backslashes
  // round again.
  return std::string(rest);
}

Result<void> EntryNames::take(std::string_view name) {
  // Checking first leaves the map unchanged on a clash, so the earlier name stays for the message.
  if (Result<void> free = check(name); !free) return free;
  taken_.emplace(portable_name_key(name), name);
  return {};
}

Result<void> EntryNames::check(std::string_view name) const {
  const auto twin = taken_.find(portable_name_key(name));
  if (twin != taken_.end()) return fail("归档条目重名(不分大小写): {} 与 {}", twin->second, name);
  return {};
}

Result<std::filesystem::path> join_inside(const std::filesystem::path& folder, std::string_view rest) {
  // The folder is a data root, resolved when the service started (config/data_roots.h): one
  // that is a link now was swapped for it since, and is no more followed than a link below.
  if (platform::entry_kind(folder) == platform::EntryKind::Link) {
    return fail("不写入链接指向之处: {}", path_to_utf8(folder));
  }
  std::string slashed(rest);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::filesystem::path target = folder;
  size_t start = 0;
  while (start < slashed.size()) {
    const size_t end = std::min(slashed.find('/', start), slashed.size());
    const std::string part = slashed.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    target /= path_from_utf8(part);
    // Asked after each added part: "sub\a.toml" tests folder/sub, then folder/sub/a.toml. Parts
    // that don't exist yet pass. ".." is not looked for here.
    if (platform::entry_kind(target) == platform::EntryKind::Link) {
      return fail("不写入链接指向之处: {}", path_to_utf8(target));
    }
  }
  return target;
}

bool path_exists(const std::filesystem::path& path) {
  // This overload reports through ec instead of throwing, and it follows links, so a dangling link
  // counts as absent.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(path, ec));
}

std::filesystem::path extracted_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp += ".kaveluneinput.tmp";
  return temp;
}

Result<bool> write_extracted_file(const std::filesystem::path& target, std::string_view bytes, bool overwrite) {
  // The entry itself, a link not followed: one there is replaced as a name.
  const platform::EntryKind kind = platform::entry_kind(target);
  // entry_kind catches the dangling link that path_exists misses.
  const bool exists = kind != platform::EntryKind::Missing || path_exists(target);
  // Comes before the folder test, so a folder with overwrite off is a plain false, not an error.
  if (exists && !overwrite) return false;
  if (kind == platform::EntryKind::Directory) return fail("无法覆盖文件夹: {}", path_to_utf8(target));
  if (target.has_parent_path()) {
    if (const uint32_t code = platform::create_directories(target.parent_path()); code != 0) {
      return fail("cannot create {}: {}", path_to_utf8(target.parent_path()), platform::os_error_text(code));
    }
  }
  if (Result<void> written = replace_file(target, bytes, extracted_temp_path(target)); !written) {
    return std::unexpected(written.error());
  }
  return true;
}

}  // namespace kavelune::bundle
