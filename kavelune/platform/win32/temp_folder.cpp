#include "kavelune/platform/temp_folder.h"

#include "kavelune/base/utf8.h"

namespace kavelune::platform {
namespace fs = std::filesystem;

Result<fs::path> private_temp_folder() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: {}", ec.message());
  // The temporary folder is the user's own here; the subfolder only has to be a real folder.
  const fs::path folder = temp / "kavelune";
  fs::create_directory(folder, ec);
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (ec || !fs::is_directory(status)) return fail("{} is not a folder", path_to_utf8(folder));
  return folder;
}

}  // namespace kavelune::platform
