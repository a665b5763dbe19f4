// kavelune/platform/folder_watch.h: change notifications for the files of one folder, so that a
// file the user edits is noticed without reading it over and over.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "kavelune/base/result.h"

namespace kavelune::platform {

class FolderWatch {
 public:
  // Fails when the folder does not exist or cannot be watched.
  static Result<std::unique_ptr<FolderWatch>> open(const std::filesystem::path& folder);
  virtual ~FolderWatch() = default;
  // Waits up to `timeout` for a change of a file in the folder (created, written, renamed,
  // removed); true when one came. A true may be spurious; callers compare what they watch.
  virtual bool wait(std::chrono::milliseconds timeout) = 0;
};

}  // namespace kavelune::platform
