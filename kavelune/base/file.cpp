/*
 * Reads whole files, and writes them through NewFile objects. Neither writer removes a file
 * itself: an early return leaves that to the NewFile, which is why keep() comes only after the
 * synced write.
 */
#include "kavelune/base/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kavelune/base/move_file.h"
#include "kavelune/base/new_file.h"
#include "kavelune/base/utf8.h"

namespace kavelune {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr open_file(const std::filesystem::path& path) {
#ifdef _WIN32
  // The native path is wide on Windows. Binary mode keeps "\r\n" and 0x1A bytes as they are in the
  // file.
  return FilePtr(_wfopen(path.c_str(), L"rb"));
#else
  return FilePtr(std::fopen(path.c_str(), "rb"));
#endif
}

}  // namespace

Result<void> write_file_synced(const std::filesystem::path& path, std::string_view contents) {
  auto file = NewFile::create(path);
  if (!file) return fail("cannot write {}: {}", path_to_utf8(path), file.error().reason);
  if (Result<void> written = file->write_and_sync(contents); !written) return written;
  file->keep();
  return {};
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view contents) {
  std::filesystem::path temp = target;
  // `+=` extends the name itself ("a.toml" to "a.toml.tmp"), where `/=` would name an entry inside
  // it.
  temp += ".tmp";
  return replace_file(target, contents, temp);
}

Result<void> replace_file(const std::filesystem::path& target, std::string_view contents,
                          const std::filesystem::path& temp) {
  auto file = NewFile::create_fresh(temp);
  if (!file) return fail("{}", file.error().reason);
  if (Result<void> written = file->write_and_sync(contents); !written) return written;
  // Comes after the sync, so the target's name never passes to contents that are still unwritten.
  if (const std::error_code ec = file->move_over(target)) {
    return fail("cannot replace {}: {}", path_to_utf8(target), ec.message());
  }
  return {};
}

Result<std::string> read_file(const std::filesystem::path& path) {
  FilePtr f = open_file(path);
  if (!f) return fail("cannot open {}: {}", path_to_utf8(path), std::strerror(errno));
  std::string out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) out.append(buffer, n);
  // fread returns 0 at the end and on an error alike; ferror tells them apart. An empty file
  // therefore reads as an empty string, not as a failure.
  if (std::ferror(f.get())) return fail("cannot read {}: {}", path_to_utf8(path), std::strerror(errno));
  return out;
}

}  // namespace kavelune
