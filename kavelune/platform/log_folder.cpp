#include "kavelune/platform/log_folder.h"

#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/resolve_path.h"

namespace kavelune::platform {
namespace {

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  auto entries = list_directory(dir);
  if (!entries) return out;
  for (DirEntry& entry : *entries) {
    if (entry.kind == EntryKind::File) out.push_back(std::move(entry.path));
  }
  return out;
}

// A current file with another name (a hard link to a file elsewhere) is not appended to: its
// name here goes, which leaves the other name and its content as they were, and a fresh file of
// our own takes it, as a configuration write replaces its file.
std::FILE* open_append(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto file = open_append_no_follow(path);
    if (!file) return nullptr;
    if (name_count(*file).value_or(0) == 1) return *file;
    std::fclose(*file);
    if (delete_file(path) != 0) return nullptr;
  }
  return nullptr;
}

}  // namespace

log::LogFolderOps log_folder_ops() {
  return {.files_in = files_in,
          .exists = path_exists,
          .rename = rename_path,
          .remove = delete_file,
          .error_text = os_error_text,
          .open_append = open_append};
}

}  // namespace kavelune::platform
