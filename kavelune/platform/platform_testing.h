// kavelune/platform/platform_testing.h: fixtures for the platform tests; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/process.h"

namespace kavelune::platform::testing {

// Saves the named variables and puts them back when the test ends, so a test may set and
// unset them freely without leaking into the next one.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      Result<std::optional<std::string>> value = get_env(name);
      if (!value) {
        ADD_FAILURE() << "cannot save " << name << ": " << value.error().message;
        continue;
      }
      saved_.emplace_back(std::string(name), std::move(*value));
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      const Result<void> restored = value ? set_env(name, *value) : unset_env(name);
      if (!restored) ADD_FAILURE() << "cannot restore " << name << ": " << restored.error().message;
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
using kavelune::testing::TempDir;

// The streams are closed on return: Windows will not rename or delete an open file.
inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kavelune::platform::testing
