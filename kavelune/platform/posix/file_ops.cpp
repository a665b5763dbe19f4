#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/file_ops_p.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "kavelune/platform/os_error.h"

namespace kavelune::platform {
namespace {

uint32_t last_error() { return static_cast<uint32_t>(errno); }

// An owned descriptor, -1 for none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

Fd open_folder(const std::filesystem::path& path) {
  return Fd(::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A folder entry opened as a folder, never through a link: ELOOP or ENOTDIR otherwise.
Fd open_child_folder(int folder, const char* name) {
  return Fd(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

EntryKind kind_at(int folder, const char* name) {
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Missing;
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISDIR(info.st_mode)) return EntryKind::Directory;
  return EntryKind::File;
}

// The folder that holds `path` (its own links followed: they are the caller's) and the name of
// `path` in it.
struct Place {
  Fd folder;
  std::string name;
};

std::expected<Place, uint32_t> place_of(const std::filesystem::path& path) {
  std::filesystem::path p = path.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return std::unexpected(static_cast<uint32_t>(EINVAL));
  Fd folder = open_folder(p.parent_path());
  if (!folder) return std::unexpected(last_error());
  return Place{std::move(folder), name};
}

// The names in the folder `folder` (at `path`), told to the walk hook.
std::expected<std::vector<std::string>, uint32_t> names_in(int folder, const std::filesystem::path& path) {
  const int copy = ::dup(folder);
  if (copy < 0) return std::unexpected(last_error());
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    const uint32_t error = last_error();
    ::close(copy);
    return std::unexpected(error);
  }
  ::rewinddir(dir);
  std::vector<std::string> out;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  const uint32_t error = last_error();
  ::closedir(dir);
  if (error != 0) return std::unexpected(error);
  detail::walk_listed(path);
  return out;
}

// The entries of the folder `folder` (at `path`), each judged without following it.
std::expected<std::vector<DirEntry>, uint32_t> entries_in(int folder, const std::filesystem::path& path) {
  auto names = names_in(folder, path);
  if (!names) return std::unexpected(names.error());
  std::vector<DirEntry> out;
  for (const std::string& name : *names) {
    const EntryKind kind = kind_at(folder, name.c_str());
    if (kind != EntryKind::Missing) out.push_back({path / name, kind});  // else gone since the listing
  }
  return out;
}

// Every entry below the folder `folder` (at `path`), folders before what they hold.
uint32_t walk(int folder, const std::filesystem::path& path, std::vector<DirEntry>& out) {
  auto entries = entries_in(folder, path);
  if (!entries) return entries.error();
  for (DirEntry& entry : *entries) {
    out.push_back(entry);
    if (entry.kind != EntryKind::Directory) continue;
    const Fd inner = open_child_folder(folder, entry.path.filename().c_str());
    if (!inner) return last_error();  // replaced since it was judged: not entered
    if (const uint32_t code = walk(inner.get(), entry.path, out); code != 0) return code;
  }
  return 0;
}

// Removes the folder `name` in `folder` once what it held went through its own descriptor. One
// swapped for a link since it was opened is not there to remove: the link at the name goes as a
// name.
uint32_t remove_emptied_folder(int folder, const char* name) {
  if (::unlinkat(folder, name, AT_REMOVEDIR) == 0) return 0;
  const uint32_t error = last_error();
  if (error == ENOTDIR && kind_at(folder, name) == EntryKind::Link) {
    return ::unlinkat(folder, name, 0) == 0 ? 0 : last_error();
  }
  return error;
}

// Removes `name` in `folder`: a folder with what it holds, anything else (a link included) as a
// name. A folder swapped for a link after it was opened is not reached: its entries are deleted
// relative to the folder's descriptor, and the link refuses AT_REMOVEDIR.
uint32_t remove_at(int folder, const std::string& name, const std::filesystem::path& path) {
  const Fd inner = open_child_folder(folder, name.c_str());
  if (!inner) {
    if (errno != ENOTDIR && errno != ELOOP) return last_error();
    return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : last_error();
  }
  auto names = names_in(inner.get(), path);
  if (!names) return names.error();
  for (const std::string& child : *names) {
    if (const uint32_t code = remove_at(inner.get(), child, path / child); code != 0 && code != ENOENT) return code;
  }
  return remove_emptied_folder(folder, name.c_str());
}

// An entry of the walked folder `folder`, acted on relative to that folder's descriptor (its
// own, for a folder entered): never through a path, so no link on the way is followed.
class PosixEntry final : public WalkedEntry {
 public:
  PosixEntry(int folder, std::string name, std::filesystem::path path, EntryKind kind)
      : WalkedEntry(std::move(path), kind), folder_(folder), name_(std::move(name)) {}

  uint32_t remove() override {
    if (kind() != EntryKind::Directory) {
      // unlinkat never follows the name: a folder swapped in meanwhile is refused with EISDIR.
      return ::unlinkat(folder_, name_.c_str(), 0) == 0 ? 0 : last_error();
    }
    return remove_emptied_folder(folder_, name_.c_str());
  }

  uint32_t rename_within_folder(const std::filesystem::path& name) override {
    if (kind() == EntryKind::Link) return kLinkKept;
    if (name.empty() || name.has_parent_path()) return EINVAL;
    // renameat moves a name, never what a link there points at.
    return ::renameat(folder_, name_.c_str(), folder_, name.c_str()) == 0 ? 0 : last_error();
  }

  std::expected<std::string, uint32_t> read() override;

 private:
  int folder_;
  std::string name_;
};

// Hands each entry of the folder `folder` (at `path`) to the visitor, folders entered through
// their own descriptors.
void visit_folder(int folder, const std::filesystem::path& path, TreeVisitor& visitor, uint32_t& listed) {
  auto names = names_in(folder, path);
  if (!names) {
    listed = names.error();
    return;
  }
  listed = 0;
  for (const std::string& name : *names) {
    const EntryKind kind = kind_at(folder, name.c_str());
    if (kind == EntryKind::Missing) continue;  // gone since the listing
    PosixEntry entry(folder, name, path / name, kind);
    if (!visitor.visit(entry) || kind != EntryKind::Directory) continue;
    const Fd inner = open_child_folder(folder, name.c_str());
    uint32_t inner_listed = 0;
    if (inner) {
      visit_folder(inner.get(), entry.path(), visitor, inner_listed);
    } else {
      inner_listed = last_error();  // replaced since it was judged: not entered
    }
    visitor.leave(entry, inner_listed);
  }
}

}  // namespace

EntryKind entry_kind(const std::filesystem::path& path) {
  auto place = place_of(path);
  if (!place) {
    struct stat info {};  // a root or ".": no name to judge in a folder
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? EntryKind::Directory : EntryKind::Missing;
  }
  return kind_at(place->folder.get(), place->name.c_str());
}

std::expected<std::vector<DirEntry>, uint32_t> list_directory(const std::filesystem::path& path) {
  auto place = place_of(path);
  if (!place) return std::unexpected(place.error());
  const Fd folder = open_child_folder(place->folder.get(), place->name.c_str());
  if (!folder) return std::unexpected(errno == ELOOP ? static_cast<uint32_t>(ENOTDIR) : last_error());
  return entries_in(folder.get(), path);
}

std::expected<std::vector<DirEntry>, uint32_t> list_tree(const std::filesystem::path& root) {
  const Fd folder = open_folder(root);  // the root may be a link: the user's folder kept elsewhere
  if (!folder) return std::unexpected(last_error());
  std::vector<DirEntry> out;
  if (const uint32_t code = walk(folder.get(), root, out); code != 0) return std::unexpected(code);
  return out;
}

uint32_t delete_file(const std::filesystem::path& path) {
  auto place = place_of(path);
  if (!place) return place.error();
  if (kind_at(place->folder.get(), place->name.c_str()) == EntryKind::Directory) return EISDIR;
  // unlinkat never follows the name: a folder swapped in meanwhile is refused with EISDIR.
  return ::unlinkat(place->folder.get(), place->name.c_str(), 0) == 0 ? 0 : last_error();
}

uint32_t remove_empty_directory(const std::filesystem::path& path) {
  auto place = place_of(path);
  if (!place) return place.error();
  const int flags = kind_at(place->folder.get(), place->name.c_str()) == EntryKind::Link ? 0 : AT_REMOVEDIR;
  return ::unlinkat(place->folder.get(), place->name.c_str(), flags) == 0 ? 0 : last_error();
}

uint32_t remove_tree(const std::filesystem::path& path) {
  auto place = place_of(path);
  if (!place) return place.error();
  if (kind_at(place->folder.get(), place->name.c_str()) == EntryKind::Missing) return ENOENT;
  return remove_at(place->folder.get(), place->name, path);
}

uint32_t rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename(2) moves a link as a name.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : last_error();
}

uint32_t delete_at_reboot(const std::filesystem::path&) { return ENOSYS; }

namespace {

// The file `name` in `folder` and its mode, never read through a link there.
std::expected<std::string, uint32_t> read_at(int folder, const char* name, mode_t* mode) {
  const Fd source(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!source) return std::unexpected(errno == ELOOP ? kLinkNotFollowed : last_error());
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(static_cast<uint32_t>(EISDIR));
  if (mode) *mode = info.st_mode & 07777;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(source.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// The file at `path` and its mode, never read through a link there.
std::expected<std::string, uint32_t> read_no_follow(const std::filesystem::path& path, mode_t* mode) {
  auto place = place_of(path);
  if (!place) return std::unexpected(place.error());
  return read_at(place->folder.get(), place->name.c_str(), mode);
}

}  // namespace

std::expected<std::string, uint32_t> PosixEntry::read() {
  if (kind() == EntryKind::Link) return std::unexpected(kLinkNotFollowed);
  return read_at(folder_, name_.c_str(), nullptr);
}

uint32_t walk_tree(const std::filesystem::path& root, TreeVisitor& visitor, WalkFor) {
  const Fd folder = open_folder(root);  // the root may be a link: the user's folder kept elsewhere
  if (!folder) return last_error();
  uint32_t listed = 0;
  visit_folder(folder.get(), root, visitor, listed);
  return listed;
}

std::expected<std::string, uint32_t> read_file_below(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative) {
  if (relative.empty() || relative.has_root_path()) return std::unexpected(static_cast<uint32_t>(EINVAL));
  Fd folder = open_folder(root);  // the root may be a link: the user's folder kept elsewhere
  if (!folder) return std::unexpected(last_error());
  const std::filesystem::path file = relative.filename();
  for (const std::filesystem::path& part : relative.parent_path()) {
    if (part == "." || part == "..") return std::unexpected(static_cast<uint32_t>(EINVAL));
    Fd inner = open_child_folder(folder.get(), part.c_str());
    if (!inner) return std::unexpected(errno == ELOOP || errno == ENOTDIR ? kLinkNotFollowed : last_error());
    folder = std::move(inner);
  }
  if (file.empty() || file == "." || file == "..") return std::unexpected(static_cast<uint32_t>(EINVAL));
  return read_at(folder.get(), file.c_str(), nullptr);
}

std::expected<std::string, uint32_t> read_file_no_follow(const std::filesystem::path& path) {
  return read_no_follow(path, nullptr);
}

uint32_t copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  mode_t mode = 0666;
  auto bytes = read_no_follow(from, &mode);
  if (!bytes) return bytes.error();
  return detail::replace_contents(to, *bytes, mode);
}

namespace {

// The folder `name` made new in `folder` and opened, never a link swapped in at its name.
std::expected<int, uint32_t> make_folder_at(int folder, const std::filesystem::path& name) {
  if (name.empty() || name.has_parent_path() || name == "." || name == "..") {
    return std::unexpected(static_cast<uint32_t>(EINVAL));
  }
  if (::mkdirat(folder, name.c_str(), 0777) != 0) return std::unexpected(last_error());
  const int made = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (made < 0) return std::unexpected(errno == ELOOP || errno == ENOTDIR ? kLinkNotFollowed : last_error());
  return made;
}

}  // namespace

std::expected<NewFolder, uint32_t> NewFolder::create(const std::filesystem::path& path) {
  auto place = place_of(path);
  if (!place) return std::unexpected(place.error());
  auto made = make_folder_at(place->folder.get(), place->name);
  if (!made) return std::unexpected(made.error());
  return NewFolder(*made);
}

NewFolder::NewFolder(NewFolder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NewFolder::~NewFolder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<NewFolder, uint32_t> NewFolder::create_folder(const std::filesystem::path& name) const {
  auto made = make_folder_at(static_cast<int>(handle_), name);
  if (!made) return std::unexpected(made.error());
  return NewFolder(*made);
}

uint32_t NewFolder::create_file(const std::filesystem::path& name, std::string_view bytes) const {
  if (name.empty() || name.has_parent_path()) return EINVAL;
  const Fd file(
      ::openat(static_cast<int>(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file) return last_error();
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    done += static_cast<size_t>(n);
  }
  return ::fsync(file.get()) == 0 ? 0 : last_error();
}

uint32_t create_directories(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec ? static_cast<uint32_t>(ec.value()) : 0;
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

std::expected<std::FILE*, uint32_t> open_append_no_follow(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno == ELOOP ? kLinkNotFollowed : static_cast<uint32_t>(errno));
  std::FILE* file = ::fdopen(fd, "ab");
  if (!file) {
    const uint32_t error = static_cast<uint32_t>(errno);
    ::close(fd);
    return std::unexpected(error);
  }
  return file;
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

uint32_t create_host_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return create_directory_link(target, link);
}

bool links_removable() { return true; }

uint32_t remove_host_link(const std::filesystem::path& link) {
  if (entry_kind(link) != EntryKind::Link) return ENOTDIR;
  return ::unlink(link.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

uint32_t create_junction(const std::filesystem::path&, const std::filesystem::path&) { return ENOSYS; }

}  // namespace kavelune::platform
