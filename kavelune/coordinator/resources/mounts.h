// kavelune/coordinator/resources/mounts.h: the split-character table and the comment
// dictionaries of the active scheme, mounted into the reverse-lookup data. Both are idempotent:
// an unchanged set of files is neither reloaded nor tested.
#pragma once

#include <filesystem>
#include <set>

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

// The table and radical font named by the hint scheme's split-character settings; reloads the
// table only when its resolved path changed, resends the font only when it changed.
void mount_chaizi_dict(Coordinator& c);

// The enabled entries of ui.comment_dicts that apply to the active scheme, each through its
// `.qcmt` cache (rebuilt when its fingerprint or its content is off), else held in memory.
// Caches of dictionaries no longer mounted are deleted.
void mount_comment_dicts(Coordinator& c);

// Deletes the comment caches below `cache_dir` (`.qcmt`, with their `.fp` and `.tmp` files) whose
// dictionary path is not in `live`, through the walk's own handles.
void clean_stale_comment_caches(const std::filesystem::path& cache_dir, const std::set<std::filesystem::path>& live);

}  // namespace kavelune::coordinator::resources
