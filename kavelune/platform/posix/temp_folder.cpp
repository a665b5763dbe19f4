#include "kavelune/platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune::platform {
namespace fs = std::filesystem;

Result<fs::path> private_temp_folder() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: {}", ec.message());
  // A shared temporary folder: only a folder that this user owns and nobody else may write into
  // keeps others from placing files or links where ours are about to be written.
  const uid_t uid = ::geteuid();
  const fs::path folder = temp / fmt::format("kavelune-{}", uid);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot create {}: {}", path_to_utf8(folder), std::strerror(errno));
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return fail("cannot examine {}: {}", path_to_utf8(folder), std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return fail("{} is not a folder", path_to_utf8(folder));
  if (st.st_uid != uid) return fail("{} belongs to another user", path_to_utf8(folder));
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return fail("cannot make {} private: {}", path_to_utf8(folder), std::strerror(errno));
  }
  return folder;
}

}  // namespace kavelune::platform
