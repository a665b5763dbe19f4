// apps/service/service_testing.h: a fake machine for the service's tests: a program folder, roaming and
// local roots in a fresh folder, and no environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/config/data_dirs.h"

namespace kavelune::service::testing {

namespace fs = std::filesystem;

// Base's, which makes the folders above a file it writes.
using kavelune::testing::read_text;
using kavelune::testing::write_text;

struct Machine {
  kavelune::testing::TempDir tmp;

  Machine() {
    fs::create_directories(app() / "data");
    fs::create_directories(roaming());
    fs::create_directories(local());
  }
  fs::path app() const { return tmp.path() / "app"; }
  fs::path roaming() const { return tmp.path() / "roaming"; }
  fs::path local() const { return tmp.path() / "local"; }
  fs::path user_dir() const { return roaming() / "KaveluneInput"; }
  fs::path local_dir() const { return local() / "KaveluneInput"; }

  config::DataDirSources sources() const {
    return config::DataDirSources{
        .env = [](std::string_view) -> Result<std::optional<std::string>> { return std::nullopt; },
        .executable_path = [this]() -> std::optional<fs::path> { return app() / "kavelune_input.exe"; },
        .roaming_app_data = [this]() -> std::optional<fs::path> { return roaming(); },
        .local_app_data = [this]() -> std::optional<fs::path> { return local(); },
    };
  }
};

}  // namespace kavelune::service::testing
