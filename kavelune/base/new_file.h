// kavelune/base/new_file.h: a file made where nothing stood, for writing a temporary beside its
// target without ever opening what another program planted at that name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune {

struct NewFileError {
  bool exists = false;  // something (a file, a folder, a link, a dangling link) has the name
  uint32_t code = 0;    // the system's code (GetLastError, errno)
  std::string reason;   // in words, with the path where create_fresh gives it
};

// A file this process created, where nothing stood, relative to its folder's handle or
// descriptor (FILE_CREATE; O_CREAT | O_EXCL | O_NOFOLLOW): a link at the name is never followed,
// the creation fails instead. Moved beside itself relative to the same folder. The file is
// removed again when it is dropped without `move_over`.
class NewFile {
 public:
  // `mode` is the POSIX permission before the umask; Windows keeps its defaults.
  static std::expected<NewFile, NewFileError> create(const std::filesystem::path& path, unsigned mode = 0666);
  // The first free name of `temp`, then of "<temp without its extension>.<n><extension>" for
  // n = 1..16: a stale or planted entry at the name is left as it is.
  static std::expected<NewFile, NewFileError> create_fresh(const std::filesystem::path& temp, unsigned mode = 0666);
  // The names create_fresh tries, in its order: a reader of a record that names a temporary asks
  // whether the name is one of them.
  static constexpr int kFreshOthers = 16;
  static std::filesystem::path fresh_name(const std::filesystem::path& temp, int n);
  static bool is_fresh_name(const std::filesystem::path& temp, const std::filesystem::path& name);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile();

  const std::filesystem::path& path() const { return path_; }
  // Writes all of `bytes` after what was written before.
  Result<void> write(std::string_view bytes);
  // Flushes what was written to the disk.
  Result<void> sync();
  // Both: all of `bytes`, then to the disk.
  Result<void> write_and_sync(std::string_view bytes);
  // Moves the file over `target` in one step (a link at `target` is replaced, not followed) and
  // closes it. A failure leaves the file to be removed by the destructor.
  std::error_code move_over(const std::filesystem::path& target);
  // Keeps the file where it is and closes it.
  void keep();

 private:
  NewFile() = default;
  void discard();

  std::filesystem::path path_;
  void* handle_ = nullptr;  // Windows: the file's handle
  void* folder_handle_ = nullptr;  // Windows: its folder's handle
  int folder_ = -1;         // POSIX: the folder's descriptor
  int fd_ = -1;             // POSIX: the file's descriptor
};

}  // namespace kavelune
