#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/file_ops_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kavelune::platform {
namespace {

uint32_t code_of(const std::error_code& ec) { return ec ? static_cast<uint32_t>(ec.value()) : 0; }

}  // namespace

EntryKind entry_kind(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return EntryKind::Missing;
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
  return EntryKind::File;
}

std::expected<std::vector<DirEntry>, uint32_t> list_directory(const std::filesystem::path& path) {
  if (entry_kind(path) != EntryKind::Directory) return std::unexpected(static_cast<uint32_t>(ENOTDIR));
  return detail::list_entries(path);
}

std::expected<std::vector<DirEntry>, uint32_t> detail::list_entries(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  if (ec) return std::unexpected(code_of(ec));
  std::vector<DirEntry> out;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    out.push_back({it->path(), entry_kind(it->path())});
  }
  if (ec) return std::unexpected(code_of(ec));
  return out;
}

uint32_t delete_file(const std::filesystem::path& path) {
  if (entry_kind(path) == EntryKind::Directory) return EISDIR;
  return ::unlink(path.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

uint32_t remove_empty_directory(const std::filesystem::path& path) {
  if (entry_kind(path) == EntryKind::Link) return ::unlink(path.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
  return ::rmdir(path.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

uint32_t remove_tree(const std::filesystem::path& path) {
  const EntryKind kind = entry_kind(path);
  if (kind == EntryKind::Missing) return ENOENT;
  if (kind != EntryKind::Directory) return delete_file(path);
  auto entries = list_directory(path);
  if (!entries) return entries.error();
  for (const DirEntry& entry : *entries) {
    const uint32_t code = entry.kind == EntryKind::Directory ? remove_tree(entry.path) : delete_file(entry.path);
    if (code != 0) return code;
  }
  return remove_empty_directory(path);
}

uint32_t rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

uint32_t delete_at_reboot(const std::filesystem::path&) { return ENOSYS; }

uint32_t copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return code_of(ec);
}

uint32_t create_directories(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return code_of(ec);
}

}  // namespace kavelune::platform

namespace kavelune::platform {
namespace {

uint32_t write_no_follow(const std::filesystem::path& path, std::string_view bytes, int mode_flags) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode_flags, 0600);
  if (fd < 0) return static_cast<uint32_t>(errno);
  size_t done = 0;
  uint32_t code = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      code = static_cast<uint32_t>(errno);
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return code;
}

}  // namespace

uint32_t append_file_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  return write_no_follow(path, bytes, O_APPEND);
}

uint32_t write_file_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  return write_no_follow(path, bytes, O_TRUNC);
}

}  // namespace kavelune::platform

namespace kavelune::platform {

uint32_t create_admin_only_directory(const std::filesystem::path& path) {
  return ::mkdir(path.c_str(), 0700) == 0 ? 0 : static_cast<uint32_t>(errno);
}

}  // namespace kavelune::platform

namespace kavelune::platform {

std::optional<uint64_t> last_write_filetime(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  constexpr uint64_t kUnixEpochAsFiletime = 116444736000000000ull;
  return kUnixEpochAsFiletime + static_cast<uint64_t>(info.st_mtim.tv_sec) * 10'000'000ull +
         static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
}

}  // namespace kavelune::platform

namespace kavelune::platform {

uint32_t create_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

uint32_t create_host_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return create_directory_link(target, link);
}

bool directory_links_removable() { return true; }

uint32_t remove_host_directory_link(const std::filesystem::path& link) {
  if (entry_kind(link) != EntryKind::Link) return ENOTDIR;
  return ::unlink(link.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

}  // namespace kavelune::platform
