#include "kavelune/platform/temp_folder.h"

#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"

namespace kavelune::platform {
namespace fs = std::filesystem;

Result<fs::path> private_temp_folder() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: {}", ec.message());
  // The temporary folder is the user's own here; the subfolder only has to be a real folder.
  const fs::path folder = temp / "kavelune";
  fs::create_directory(folder, ec);
  // Judged by its handle: std::filesystem sees no link here, and Wine's host links look like
  // the folder they point at.
  if (entry_kind(folder) != EntryKind::Directory) return fail("{} is not a folder", path_to_utf8(folder));
  return folder;
}

}  // namespace kavelune::platform
