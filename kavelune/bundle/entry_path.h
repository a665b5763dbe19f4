// kavelune/bundle/entry_path.h: entry names checked before they become file names, and the
// writing of extracted files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kavelune/base/result.h"

namespace kavelune::bundle {

// The rest of `path` after `prefix` (as it stood, backslashes included), or the error:
// "非法条目(缺 {} 前缀): {}" without the prefix, "非法条目(空路径): {}" with nothing after it,
// "非法条目(路径穿越): {}" when the rest, read with "\" as "/", names a drive, a root or a
// device, starts with "." or climbs with "..", "非法条目(文件名不可用): {}" when a part is no
// file name on Windows (a device name such as CON or aux.txt, a control character, one of
// < > " | ? * :, a trailing dot or space). Both builds judge a name alike.
Result<std::string> check_entry_path(std::string_view path, std::string_view prefix);

// The names of one archive as Windows takes them. The reader refuses an archive with two names
// that are one file there, and a backup asks the same before it writes a name, so that no
// backup is refused by its own restore.
class EntryNames {
 public:
  // Takes `name`, or fails with "归档条目重名(不分大小写): {} 与 {}" (the name taken before first)
  // when it differs from a taken one only in case or in "\" for "/".
  Result<void> take(std::string_view name);
  // The same question without taking the name.
  Result<void> check(std::string_view name) const;

 private:
  std::unordered_map<std::string, std::string> taken_;  // portable_name_key -> the name
};

// The target of a checked rest inside `folder`, refused when any part of it that exists is a
// link (or junction), so that no write leaves the folder through one. `folder` is a resolved
// data root: a link there is refused as well.
Result<std::filesystem::path> join_inside(const std::filesystem::path& folder, std::string_view rest);

// Whether anything (file, folder, a link's target) stands at `path`; a failure to ask is "no".
bool path_exists(const std::filesystem::path& path);

// The temporary beside `target` that `write_extracted_file` writes first: the whole file name
// with ".kaveluneinput.tmp" after it, so two targets never share one.
std::filesystem::path extracted_temp_path(const std::filesystem::path& target);

// Writes `bytes` to `target`: false, touching nothing, when the target exists and `overwrite`
// is off; else the parent folders are made, the bytes go to the temporary, which is flushed and
// moved over the target in one step (a reader sees the old file or the new one; a link at the
// target is replaced as a name). The temporary is made where nothing stood: a file or link at
// its name is left alone and the next free name taken. A failure removes the temporary again
// and leaves the target as it was.
Result<bool> write_extracted_file(const std::filesystem::path& target, std::string_view bytes, bool overwrite);

}  // namespace kavelune::bundle
