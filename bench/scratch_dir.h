// bench/scratch_dir.h: a folder of one benchmark run's own under the temporary folder, so that
// two runs side by side never write into, or remove, each other's files.
#pragma once

#include <stdlib.h>  // mkdtemp: the benchmarks build natively only

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kavelune::bench {

// "<temp>/<name>.XXXXXX", a new folder each run (mkdtemp: mode 0700, never one that was there),
// removed with all it holds when the object goes. A run that cannot make it ends at once.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(pattern.c_str());
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace kavelune::bench
