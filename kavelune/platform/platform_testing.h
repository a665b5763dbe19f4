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
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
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

using kavelune::testing::read_text;
using kavelune::testing::write_text;

// A link at `at` to the folder `target`, as the system makes one: under Wine a link of the host
// system, which is what a user's link is there. Tests of the refusals assert `made()`. The link
// goes with this object (where it is still there), so that the temporary folder around it can
// go too: Wine removes no such link, and would empty its target instead.
class FolderLink {
 public:
  FolderLink(const std::filesystem::path& target, std::filesystem::path at)
      : at_(std::move(at)), code_(create_host_directory_link(target, at_)) {}
  ~FolderLink() {
    if (entry_kind(at_) == EntryKind::Link) (void)remove_host_directory_link(at_);
  }
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;

  ::testing::AssertionResult made() const {
    if (code_ != 0) return ::testing::AssertionFailure() << "no link at " << at_ << ": " << os_error_text(code_);
    if (entry_kind(at_) != EntryKind::Link) return ::testing::AssertionFailure() << at_ << " is not seen as a link";
    return ::testing::AssertionSuccess();
  }

 private:
  std::filesystem::path at_;
  uint32_t code_;
};

}  // namespace kavelune::platform::testing
