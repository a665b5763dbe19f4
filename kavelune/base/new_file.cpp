/*
 * Finds a free name for a temporary file and creates it there, trying numbered names when the
 * first is taken. The tries and the later check of a name both go through `fresh_name`, so they
 * agree.
 */
#include "kavelune/base/new_file.h"

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune {

Result<void> NewFile::write_and_sync(std::string_view bytes) {
  if (Result<void> written = write(bytes); !written) return written;
  return sync();
}

std::filesystem::path NewFile::fresh_name(const std::filesystem::path& temp, int n) {
  if (n == 0) return temp;
  std::filesystem::path name = temp;
  // For `a.tmp` and n = 2 this gives `a`, then `a.2`, then `a.2.tmp`.
  name.replace_extension();
  name += fmt::format(".{}", n);
  name += temp.extension();
  return name;
}

bool NewFile::is_fresh_name(const std::filesystem::path& temp, const std::filesystem::path& name) {
  for (int n = 0; n <= kFreshOthers; ++n) {
    if (name == fresh_name(temp, n)) return true;
  }
  return false;
}

std::expected<NewFile, NewFileError> NewFile::create_fresh(const std::filesystem::path& temp, unsigned mode) {
  for (int n = 0;; ++n) {
    const std::filesystem::path name = fresh_name(temp, n);
    auto made = create(name, mode);
    if (made) return std::move(*made);
    NewFileError error = std::move(made.error());
    // Only a taken name leads to the next try; another failure ends the search at once, as does
    // the last name, n = 16.
    if (!error.exists || n == kFreshOthers) {
      error.reason = error.exists ? fmt::format("cannot write {}: it and {} other temporaries beside it exist",
                                                path_to_utf8(temp), kFreshOthers)
                                  : fmt::format("cannot write {}: {}", path_to_utf8(name), error.reason);
      return std::unexpected(std::move(error));
    }
  }
}

}  // namespace kavelune
