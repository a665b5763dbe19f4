// kavelune/base/file.h
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune {

// Writes `contents` to a temporary file beside `target` ("<name>.tmp"), flushes it and renames it
// over `target`, so a reader sees either the old file or the new one, never half of either. The
// temporary is made where nothing stood (NewFile::create_fresh): a file or link already at its
// name is neither opened nor followed, and the next free name is taken. A link at `target` is
// replaced, not written through. The temporary is removed again when any step fails.
Result<void> replace_file(const std::filesystem::path& target, std::string_view contents);
// The same through a temporary of the caller's naming.
Result<void> replace_file(const std::filesystem::path& target, std::string_view contents,
                          const std::filesystem::path& temp);

// Creates `path` with `contents` and flushes it to the disk; anything already at `path` (a link
// included) is refused, never opened. A failure removes the file again.
Result<void> write_file_synced(const std::filesystem::path& path, std::string_view contents);

// Reads a whole file; the error names the path and the reason.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace kavelune
