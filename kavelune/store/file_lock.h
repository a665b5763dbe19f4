// kavelune/store/file_lock.h: the exclusive hold of the database against other processes.
// LMDB itself lets several processes share one environment; the store wants one owner only.
#pragma once

#include <filesystem>

#include "kavelune/base/result.h"

namespace kavelune::store {

class FileLock {
 public:
  enum class Outcome { taken, held_elsewhere, failed };

  FileLock() = default;
  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  // Opens (creating) `path` and holds it exclusively until release or destruction. A hold by
  // another process (or another FileLock in this one) gives `held_elsewhere` at once. POSIX
  // refuses a link at `path`; the store asks platform::ensure_own_file first on both systems.
  Outcome take(const std::filesystem::path& path, Error& error);
  void release();
  bool held() const { return handle_ != -1; }

 private:
  int handle_ = -1;  // a file descriptor on both systems (the C runtime's on Windows)
};

}  // namespace kavelune::store
