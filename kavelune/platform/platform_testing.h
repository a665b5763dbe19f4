// kavelune/platform/platform_testing.h: fixtures for the platform tests; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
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

// A link at `at` to the file or folder `target`, as the system makes one: under Wine a link of
// the host system, which is what a user's link is there. Tests of the refusals assert `made()`. The link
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

// The kinds of link every operation on user paths is tried against.
enum class LinkRow {
  FileLink,          // a link to a file outside
  FolderLink,        // a link to a folder outside
  EmptyFolderLink,   // a link to an empty folder outside (Wine's RemoveDirectoryW removes that folder)
  Junction,          // a junction to a folder outside (Windows only; Wine 8 cannot make one)
  ReadOnlyFileLink,  // a link to a read-only file outside
  SwappedFolder,     // a real folder, swapped for a link to outside once it is listed itself
};
inline constexpr LinkRow kLinkRows[] = {LinkRow::FileLink,         LinkRow::FolderLink,    LinkRow::EmptyFolderLink,
                                        LinkRow::Junction,         LinkRow::ReadOnlyFileLink, LinkRow::SwappedFolder};

inline const char* row_name(LinkRow row) {
  switch (row) {
    case LinkRow::FileLink: return "file link";
    case LinkRow::FolderLink: return "folder link";
    case LinkRow::EmptyFolderLink: return "empty folder link";
    case LinkRow::Junction: return "junction";
    case LinkRow::ReadOnlyFileLink: return "read-only file link";
    case LinkRow::SwappedFolder: return "folder swapped during the walk";
  }
  return "?";
}

// Every file below `folder` with its bytes and a mark for a read-only one: what the rows compare
// of the outside before and after an operation.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (it->is_directory()) {
      out[name + "/"] = "";
      continue;
    }
    const bool writable = (it->status().permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
    out[name] = read_text(it->path()) + (writable ? "" : " [read-only]");
  }
  return out;
}

// One row's scene: `outside` holds "file.txt", "folder/inner.txt", the empty "empty" and the
// read-only "readonly.txt"; `entry` is the row's link to one of them, or (SwappedFolder) a real
// folder with "own.txt" that the walk hook moves to "moved" beside it and replaces with a link
// to "folder" as soon as a walk has listed the folder itself, before the walk acts on what it
// listed. "folder" then holds a twin of each file listed ("outside twin", counted in what must
// stay), so that a walk acting by path reaches one: deletes it, or copies its bytes. One scene
// at a time.
class LinkScene {
 public:
  LinkScene(LinkRow row, std::filesystem::path entry, std::filesystem::path outside)
      : row_(row), entry_(std::move(entry)), outside_(std::move(outside)) {
    write_text(outside_ / "file.txt", "outside file");
    write_text(outside_ / "folder" / "inner.txt", "outside inner");
    write_text(outside_ / "readonly.txt", "outside read-only");
    std::filesystem::create_directories(outside_ / "empty");
    std::filesystem::permissions(outside_ / "readonly.txt", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
    std::filesystem::create_directories(entry_.parent_path());
    switch (row_) {
      case LinkRow::FileLink: code_ = create_host_link(outside_ / "file.txt", entry_); break;
      case LinkRow::FolderLink: code_ = create_host_link(outside_ / "folder", entry_); break;
      case LinkRow::EmptyFolderLink: code_ = create_host_link(outside_ / "empty", entry_); break;
      case LinkRow::Junction: code_ = create_junction(outside_ / "folder", entry_); break;
      case LinkRow::ReadOnlyFileLink: code_ = create_host_link(outside_ / "readonly.txt", entry_); break;
      case LinkRow::SwappedFolder:
        write_text(entry_ / "own.txt", "own");
        active() = this;
        set_walk_hook_for_test(&LinkScene::on_listed);
        break;
    }
    before_ = snapshot(outside_);
  }
  ~LinkScene() {
    if (active() == this) {
      set_walk_hook_for_test(nullptr);
      active() = nullptr;
    }
    // Wine removes no link (it would delete the target instead): they go from the host side.
    for (const std::filesystem::path& at : {entry_, entry_.parent_path() / "moved"}) {
      if (entry_kind(at) == EntryKind::Link) (void)remove_host_link(at);
    }
    std::error_code ignored;
    std::filesystem::permissions(outside_ / "readonly.txt", std::filesystem::perms::owner_all, ignored);
  }
  LinkScene(const LinkScene&) = delete;
  LinkScene& operator=(const LinkScene&) = delete;

  // Whether the row's link is there (a junction needs a system that makes one).
  ::testing::AssertionResult made() const {
    if (code_ != 0) return ::testing::AssertionFailure() << "no link at " << entry_ << ": " << os_error_text(code_);
    if (row_ != LinkRow::SwappedFolder && entry_kind(entry_) != EntryKind::Link) {
      return ::testing::AssertionFailure() << entry_ << " is not seen as a link";
    }
    return ::testing::AssertionSuccess();
  }
  // The outside as it was: nothing removed, written or made writable.
  ::testing::AssertionResult outside_untouched() const {
    const auto now = snapshot(outside_);
    if (now == before_) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << row_name(row_) << ": the outside changed:";
    for (const auto& [name, text] : before_) {
      const auto it = now.find(name);
      if (it == now.end()) failure << " " << name << " gone;";
      else if (it->second != text) failure << " " << name << " now \"" << it->second << "\";";
    }
    for (const auto& [name, text] : now) {
      if (!before_.contains(name)) failure << " " << name << " new;";
    }
    return failure;
  }
  // One more file outside (folders made), counted in what must stay.
  void add_outside(const std::string& name, std::string_view text = "outside") {
    write_text(outside_ / name, text);
    before_ = snapshot(outside_);
  }
  bool swapped() const { return swapped_; }
  LinkRow row() const { return row_; }
  const std::filesystem::path& entry() const { return entry_; }
  const std::filesystem::path& outside() const { return outside_; }

 private:
  static LinkScene*& active() {
    static LinkScene* scene = nullptr;
    return scene;
  }
  static void on_listed(const std::filesystem::path& folder) {
    LinkScene* scene = active();
    if (!scene || scene->swapped_ || folder.lexically_normal() != scene->entry_.lexically_normal()) return;
    scene->swapped_ = true;
    std::error_code ec;
    for (const std::filesystem::directory_entry& own : std::filesystem::directory_iterator(scene->entry_, ec)) {
      const std::filesystem::path twin = scene->outside_ / "folder" / own.path().filename();
      if (own.is_regular_file() && !std::filesystem::exists(twin)) write_text(twin, "outside twin");
    }
    scene->before_ = snapshot(scene->outside_);
    std::filesystem::rename(scene->entry_, scene->entry_.parent_path() / "moved", ec);
    scene->code_ = ec ? static_cast<uint32_t>(ec.value()) : create_host_link(scene->outside_ / "folder", scene->entry_);
  }

  LinkRow row_;
  std::filesystem::path entry_, outside_;
  uint32_t code_ = 0;
  bool swapped_ = false;
  std::map<std::string, std::string> before_;
};

}  // namespace kavelune::platform::testing
