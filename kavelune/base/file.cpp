#include "kavelune/base/file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "kavelune/base/move_file.h"
#include "kavelune/base/utf8.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kavelune {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_file(const std::filesystem::path& path, bool write) {
#ifdef _WIN32
  return FilePtr(_wfopen(path.c_str(), write ? L"wb" : L"rb"));
#else
  return FilePtr(std::fopen(path.c_str(), write ? "wb" : "rb"));
#endif
}

int sync_file(std::FILE* f) {
#ifdef _WIN32
  return _commit(_fileno(f));
#else
  return fsync(fileno(f));
#endif
}

}  // namespace

Result<void> write_file_synced(const std::filesystem::path& path, std::string_view contents) {
  FilePtr f = open_file(path, true);
  if (!f) return fail("cannot write {}: {}", path_to_utf8(path), std::strerror(errno));
  const bool written = std::fwrite(contents.data(), 1, contents.size(), f.get()) == contents.size() &&
                       std::fflush(f.get()) == 0 && sync_file(f.get()) == 0;
  if (!written) {
    const int err = errno;
    f.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return fail("cannot write {}: {}", path_to_utf8(path), std::strerror(err));
  }
  return {};
}

std::error_code move_file_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  // libstdc++ renames with MoveFileExW(MOVEFILE_REPLACE_EXISTING) on Windows and rename(2)
  // elsewhere, which is the replace-over-existing step on both.
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
#ifdef _WIN32
  // A reader that has the target open (the service reloading what was just saved) makes Windows
  // refuse the replace for that moment; it goes through once the reader closes the file.
  for (int attempt = 0; ec == std::errc::permission_denied && attempt < 50; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ec.clear();
    std::filesystem::rename(from, to, ec);
  }
#endif
  return ec;
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view contents) {
  std::filesystem::path temp = target;
  temp += ".tmp";
  return replace_file(target, contents, temp);
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view contents,
                          const std::filesystem::path& temp) {
  if (Result<void> written = write_file_synced(temp, contents); !written) return written;
  const std::error_code ec = move_file_over(temp, target);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail("cannot replace {}: {}", path_to_utf8(target), ec.message());
  }
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  FilePtr f = open_file(path, false);
  if (!f) return fail("cannot open {}: {}", path_to_utf8(path), std::strerror(errno));
  std::string out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) out.append(buffer, n);
  if (std::ferror(f.get())) return fail("cannot read {}: {}", path_to_utf8(path), std::strerror(errno));
  return out;
}

}  // namespace kavelune
