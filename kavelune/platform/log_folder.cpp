#include "kavelune/platform/log_folder.h"

#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"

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

std::FILE* open_append(const std::filesystem::path& path) {
  auto file = open_append_no_follow(path);
  return file ? *file : nullptr;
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
