// kavelune/ui/shipped_themes_testing.h: the themes of data/themes as the tests find them, through
// KV_TEST_DATA (none when it is not set), so a theme added there is checked without a change.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kavelune::ui::testing {

struct ShippedThemes {
  std::filesystem::path root;
  std::vector<std::string> names;  // sorted
};

inline const ShippedThemes& shipped_themes() {
  static const ShippedThemes themes = [] {
    ShippedThemes t;
    const char* data = std::getenv("KV_TEST_DATA");
    if (!data) return t;
    t.root = std::filesystem::path(data) / "data" / "themes";
    for (const auto& entry : std::filesystem::directory_iterator(t.root)) {
      if (entry.is_directory() && std::filesystem::exists(entry.path() / "theme.toml")) {
        t.names.push_back(entry.path().filename().string());
      }
    }
    std::sort(t.names.begin(), t.names.end());
    return t;
  }();
  return themes;
}

}  // namespace kavelune::ui::testing
