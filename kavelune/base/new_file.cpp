#include "kavelune/base/new_file.h"

#include <fmt/format.h>

#include "kavelune/base/utf8.h"

namespace kavelune {

Result<void> NewFile::write_and_sync(std::string_view bytes) {
  if (Result<void> written = write(bytes); !written) return written;
  return sync();
}

std::expected<NewFile, NewFileError> NewFile::create_fresh(const std::filesystem::path& temp, unsigned mode) {
  constexpr int kOthers = 16;
  std::filesystem::path name = temp;
  for (int n = 0;; ++n) {
    if (n > 0) {
      name = temp;
      name.replace_extension();
      name += fmt::format(".{}", n);
      name += temp.extension();
    }
    auto made = create(name, mode);
    if (made) return std::move(*made);
    NewFileError error = std::move(made.error());
    if (!error.exists || n == kOthers) {
      error.reason = error.exists ? fmt::format("cannot write {}: it and {} other temporaries beside it exist",
                                                path_to_utf8(temp), kOthers)
                                  : fmt::format("cannot write {}: {}", path_to_utf8(name), error.reason);
      return std::unexpected(std::move(error));
    }
  }
}

}  // namespace kavelune
