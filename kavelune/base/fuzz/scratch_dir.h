// kavelune/base/fuzz/scratch_dir.h: the folder a fuzz target writes its inputs to as files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>  // fuzz targets build natively only

#include <fmt/format.h>

namespace kavelune::fuzzing {

// "<temp>/<name>_<process id>", made on the first call and removed with all it holds when the
// process ends normally (libFuzzer's end of a run calls exit), so a run leaves nothing behind.
// A run that stops on a finding leaves it, with the input that was being read.
inline const std::filesystem::path& scratch_dir(std::string_view name) {
  struct Folder {
    std::filesystem::path path;
    explicit Folder(std::string_view name)
        : path(std::filesystem::temp_directory_path() / fmt::format("{}_{}", name, ::getpid())) {
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder(name);
  return folder.path;
}

}  // namespace kavelune::fuzzing
