// kavelune/config/data_roots.h: the data roots as the service works from them.
#pragma once

#include <filesystem>
#include <optional>

namespace kavelune::config {

class DataDirs;

// The folder a data root is worked from. The roots are the user data folder, the local data
// folder, their themes, schemas, cache and logs folders, and the store's folder. A root that is
// itself a link is the user's choice (their data kept elsewhere): the first time it is asked for
// while something stands there, it is resolved to the folder it names, and that answer holds for
// the life of the process, as does the answer for a root that is a plain folder. So every listing
// and every writer works from one folder, and a root swapped for a link later is not followed.
// Only the root itself is resolved: what lies below it is never followed by a writer. A root
// not there yet is answered as written, and asked again the next time.
std::filesystem::path data_root(const std::filesystem::path& written);
std::optional<std::filesystem::path> data_root(const std::optional<std::filesystem::path>& written);

// Resolves every root of `dirs` now (the service does at start-up) and logs each root that is a
// link, as written and as resolved, also one resolved before logging was set up.
void resolve_data_roots(const DataDirs& dirs);

}  // namespace kavelune::config
