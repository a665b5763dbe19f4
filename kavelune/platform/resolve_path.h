// kavelune/platform/resolve_path.h: what a name stands for, for the data roots and for the files
// written in place. A data root that is a link is resolved to the folder it names; a file the
// service writes in place must be its own, with no other name through which an outside file is
// reached.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>

namespace kavelune::platform {

// The full path of what `path` names with every link on the way followed: realpath on POSIX,
// the handle's final path on Windows (opened with FILE_FLAG_BACKUP_SEMANTICS, its "\\?\" prefix
// dropped, "\\?\UNC\" read as "\\"). A system error code when nothing can be opened there.
std::expected<std::filesystem::path, uint32_t> resolve_path(const std::filesystem::path& path);

// How many names (hard links) the file at `path` has, a link at `path` not followed: none when
// nothing can be opened there. Under Wine a host link is opened as its target and answers for
// it: ask entry_kind (file_ops.h) for links.
std::optional<uint32_t> name_count(const std::filesystem::path& path);
// The same for a file already open.
std::optional<uint32_t> name_count(std::FILE* file);

// Makes sure `path` is a plain file of its own: one there is kept as it is, and where nothing
// stands an empty one is made, never through a link. 0 for done; kLinkNotFollowed for a link at
// the name (empty, dangling or not, never followed: under Wine a dangling host link refuses its
// making), kOtherNames for a file with more than one name, else a system error code. What stands
// there is never changed.
uint32_t ensure_own_file(const std::filesystem::path& path);

}  // namespace kavelune::platform
