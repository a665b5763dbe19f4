// kavelune/theme/theme_testing.h: fixtures for the theme tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/toml.h"

namespace kavelune::theme::testing {

// Parses TOML text for tests and lays out theme folders on disk. The fixture creates its roots up
// front, write() puts a theme into one of them, and roots() returns them in index order.
inline toml::table parse(std::string_view text) { return toml::parse(text); }

// Theme roots in a temporary folder: root(i)/<name>/theme.toml.
class ThemeRootsFixture {
 public:
  explicit ThemeRootsFixture(size_t count = 1) {
    for (size_t i = 0; i < count; ++i) {
      roots_.push_back(dir_.path() / ("root" + std::to_string(i)));
      std::filesystem::create_directories(roots_.back());
    }
  }
  // root must be below the count given to the constructor. Writing the same name to the same root
  // again replaces its theme.toml.
  std::filesystem::path write(std::string_view name, std::string_view text, size_t root = 0) {
    const auto folder = roots_[root] / std::string(name);
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is closed before the path is returned.
    std::ofstream(folder / "theme.toml", std::ios::binary) << text;
    return folder;
  }
  const std::vector<std::filesystem::path>& roots() const { return roots_; }

 private:
  kavelune::testing::TempDir dir_;
  std::vector<std::filesystem::path> roots_;
};

}  // namespace kavelune::theme::testing
