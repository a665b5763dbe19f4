// What Wine 8 does with a link of the host system (what a user's link is there), as tried:
// - GetFileAttributesW and a listing show a folder link as a reparse point, a file link as a
//   plain file; a handle opened with FILE_FLAG_OPEN_REPARSE_POINT is the target itself, with the
//   target's attributes and no reparse tag, and GetFinalPathNameByHandleW names the target.
// - DeleteFileW, deletion by handle (FileDispositionInfo) and RemoveDirectoryW all act on the
//   target: a file link loses its file, a link to an empty folder loses the folder; the link
//   stays. FileDispositionInfoEx is not there. MoveFileExW moves the target, not the link.
// - CREATE_NEW (FILE_CREATE) fails on any link, dangling ones included; a dangling link is not
//   listed and cannot be opened. FSCTL_SET_REPARSE_POINT is not supported (no junctions).
// - A file mapped by any process refuses deletion by disposition, not by delete-on-close.
// - An entry opened relative to a folder's handle after that folder was moved (and a link put at
//   its old name) is named at its new place by GetFinalPathNameByHandleW: judged by the name it
//   was opened under it is a link, and a walk keeps it rather than deleting it.
// - A rename relative to a folder's handle needs NtSetInformationFile itself: its
//   SetFileInformationByHandle makes the new name a full path first, which a root handle refuses.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/win32/relative_file.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/file_ops_p.h"
#include "kavelune/platform/object_security.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/win32/final_name.h"
#include "kavelune/platform/win32/owned_handle.h"

namespace kavelune::platform {
namespace {

uint32_t result(BOOL ok) { return ok ? 0 : GetLastError(); }

using kavelune::win32::kDirectoryFile;
using kavelune::win32::kFileCreate;
using kavelune::win32::kFileOpen;
using kavelune::win32::kNonDirectoryFile;
using kavelune::win32::kNotADirectory;
using kavelune::win32::kOpenForBackup;
using kavelune::win32::kOpenReparsePoint;
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);  // FileDispositionInfoEx
constexpr DWORD kDispositionDelete = 0x1, kDispositionPosix = 0x2, kDispositionIgnoreReadOnly = 0x10;

using win32::final_name;
using win32::under_wine;

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether two handles are of the same file (volume and file index).
bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// An entry opened without following it, and what the handle says it is.
struct Opened {
  win32::OwnedHandle handle;
  EntryKind kind = EntryKind::Missing;
  std::wstring final;  // the name the handle resolves to (empty where unknown)
  HANDLE folder = nullptr;  // the folder it was opened in, open while this is
  std::wstring name;        // its name there
  win32::OwnedHandle own_folder;  // that folder, where nothing else holds it open
  bool reparse_content = false;   // a reparse point that is no link: a placeholder, a deduplicated file
};

// What the opened handle is. A name-surrogate reparse point (a symbolic link, a junction) is a
// link; other reparse points (cloud placeholders, deduplicated files) name the content they hold,
// which is the user's like any other. Under Wine a handle whose name is not the one it was
// opened by is a link too: Wine opens a host link as what it points at, with its target's
// attributes, and only the resolved name shows where it went. (Windows keeps a handle's name as
// opened, 8.3 short names included, so the name is asked only under Wine.)
void judge(Opened& o, std::wstring_view expected) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(o.handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    o.kind = EntryKind::Missing;
    return;
  }
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (IsReparseTagNameSurrogate(tag.ReparseTag)) {
      o.kind = EntryKind::Link;
      return;
    }
    o.reparse_content = true;
  }
  o.final = final_name(o.handle.get());
  if (under_wine() && (o.final.empty() || !same_name(o.final, expected))) {
    o.kind = EntryKind::Link;
    return;
  }
  o.kind = tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::Directory : EntryKind::File;
}

std::wstring child_name(std::wstring_view folder, std::wstring_view name) {
  std::wstring out(folder);
  if (!out.empty() && out.back() != L'\\') out += L'\\';
  out += name;
  return out;
}

enum class Purpose { Look, Delete, Read };

NTSTATUS open_relative(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG options, ULONG disposition,
                       HANDLE* out, bool reparse_point_itself = true) {
  return kavelune::win32::open_relative(folder, name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        options | (reparse_point_itself ? kOpenReparsePoint : 0) | kOpenForBackup,
                                        disposition, out);
}

using kavelune::win32::error_of;

// The entry `name` of the folder open as `folder` (whose resolved name is `folder_final`),
// itself and never what a link at the name points at; then judged by its handle.
std::expected<Opened, uint32_t> open_at(HANDLE folder, std::wstring_view folder_final, std::wstring_view name,
                                        Purpose purpose) {
  const ACCESS_MASK common = FILE_READ_ATTRIBUTES | (purpose == Purpose::Delete ? DELETE | FILE_WRITE_ATTRIBUTES : 0);
  HANDLE handle = nullptr;
  NTSTATUS status =
      open_relative(folder, name, common | FILE_LIST_DIRECTORY | FILE_TRAVERSE, kDirectoryFile, kFileOpen, &handle);
  if (status == kNotADirectory) {
    status = open_relative(folder, name, common | (purpose == Purpose::Read ? FILE_READ_DATA : 0), kNonDirectoryFile,
                           kFileOpen, &handle);
  }
  if (status < 0) return std::unexpected(error_of(status));
  Opened out;
  out.handle.reset(handle);
  out.folder = folder;
  out.name = name;
  judge(out, child_name(folder_final, name));
  return out;
}

// A folder by its path, links on the way followed (they are the caller's).
std::expected<Opened, uint32_t> open_folder(const std::filesystem::path& path) {
  Opened out;
  out.handle.reset(CreateFileW(path.empty() ? L"." : path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!out.handle) return std::unexpected(static_cast<uint32_t>(GetLastError()));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(out.handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return std::unexpected(static_cast<uint32_t>(GetLastError()));
  }
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(static_cast<uint32_t>(ERROR_DIRECTORY));
  out.kind = EntryKind::Directory;
  out.final = final_name(out.handle.get());
  return out;
}

// The entry at `path` itself, opened in its folder.
std::expected<Opened, uint32_t> open_entry(const std::filesystem::path& path, Purpose purpose) {
  // "C:\Users\Me\." reads as an entry inside Me and normalises to Me: not what a check of it saw.
  const auto last = path.filename();
  if (purpose == Purpose::Delete && (last == "." || last == "..")) return std::unexpected(uint32_t(ERROR_INVALID_NAME));
  std::filesystem::path p = path.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  const std::wstring name = p.filename().wstring();
  if (name.empty() || name == L"." || name == L"..") {
    if (purpose == Purpose::Delete) return std::unexpected(static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    return open_folder(p);  // a root has no folder to be judged in
  }
  auto folder = open_folder(p.parent_path());
  if (!folder) return std::unexpected(folder.error());
  auto entry = open_at(folder->handle.get(), folder->final, name, purpose);
  if (entry) entry->own_folder = std::move(folder->handle);
  return entry;
}

// The names in the folder open as `folder`, from its handle.
std::expected<std::vector<std::wstring>, uint32_t> names_in(HANDLE folder) {
  std::vector<uint64_t> buffer(8192);
  std::vector<std::wstring> out;
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(uint64_t)))) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES) return out;
      return std::unexpected(static_cast<uint32_t>(error));
    }
    kind = FileIdBothDirectoryInfo;
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") out.emplace_back(name);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

// Wine refuses deletion by disposition while any process maps the file (its server's rule),
// where an open with FILE_DELETE_ON_CLOSE goes through, as Windows refuses both. The second
// handle must be the file judged through the first; Wine cannot take a delete-on-close back, so
// only a swap in the moment between the two opens could still reach elsewhere, which under Wine
// (every program the same host user) gives a racing program nothing it lacks.
uint32_t delete_mapped_under_wine(const Opened& o) {
  constexpr ULONG kDeleteOnClose = 0x1000;
  if (o.kind != EntryKind::File || !o.folder) return ERROR_ACCESS_DENIED;
  HANDLE handle = nullptr;
  const NTSTATUS status =
      open_relative(o.folder, o.name, DELETE | FILE_READ_ATTRIBUTES, kNonDirectoryFile | kDeleteOnClose, kFileOpen, &handle);
  if (status < 0) return error_of(status);
  const win32::OwnedHandle second(handle);
  const bool same = same_file(o.handle.get(), handle) && same_name(final_name(handle), o.final);
  if (same) return 0;
  FILE_DISPOSITION_INFO keep{FALSE};
  SetFileInformationByHandle(handle, FileDispositionInfo, &keep, sizeof keep);
  return ERROR_ACCESS_DENIED;
}

// Deletes the opened entry through its handle (when the handle closes). A link goes as a link
// where the system can do that; under Wine every deletion reaches the target, so it stays.
uint32_t delete_opened(Opened& o) {
  if (o.kind == EntryKind::Link && !links_removable()) return kLinkKept;
  const HANDLE handle = o.handle.get();
  // POSIX semantics take the name at once, so the folder can go right after; the flag for
  // read-only files is Windows 10's. Older systems (and Wine) have the plain disposition.
  FILE_DISPOSITION_INFO_EX ex{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly};
  if (SetFileInformationByHandle(handle, kDispositionInfoEx, &ex, sizeof ex)) return 0;
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) return 0;
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED || o.kind == EntryKind::Link) return error;
  if (under_wine() && delete_mapped_under_wine(o) == 0) return 0;
  // A read-only file refuses deletion; the flag goes first, by the same handle (back again if
  // deletion still fails).
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    return error;
  }
  FILE_BASIC_INFO cleared{};  // zero times: left as they are
  cleared.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
  if (cleared.FileAttributes == 0) cleared.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &cleared, sizeof cleared)) return error;
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) return 0;
  const DWORD again = GetLastError();
  cleared.FileAttributes = basic.FileAttributes;
  SetFileInformationByHandle(handle, FileBasicInfo, &cleared, sizeof cleared);
  return again;
}

uint32_t remove_opened(Opened& o, const std::filesystem::path& path);

uint32_t remove_at(const Opened& folder, const std::wstring& name, const std::filesystem::path& path) {
  auto entry = open_at(folder.handle.get(), folder.final, name, Purpose::Delete);
  if (!entry) return entry.error() == ERROR_FILE_NOT_FOUND ? 0 : entry.error();  // gone since the listing
  return remove_opened(*entry, path);
}

// A folder's entries are opened relative to its handle, so a folder swapped for a link after it
// was opened is not reached through the link; each entry is judged again as it is opened, so an
// entry swapped since the listing is taken for what it is now.
uint32_t remove_opened(Opened& o, const std::filesystem::path& path) {
  if (o.kind == EntryKind::Missing) return ERROR_FILE_NOT_FOUND;
  if (o.kind == EntryKind::Directory) {
    auto names = names_in(o.handle.get());
    if (!names) return names.error();
    detail::walk_listed(path);
    for (const std::wstring& name : *names) {
      if (const uint32_t code = remove_at(o, name, path / name); code != 0) return code;
    }
  }
  return delete_opened(o);
}

// The whole file open as `file`.
std::expected<std::string, uint32_t> read_opened(HANDLE file) {
  std::string bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size)) bytes.reserve(static_cast<size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr))
      return std::unexpected(static_cast<uint32_t>(GetLastError()));
    if (read == 0) return bytes;
    bytes.append(buffer, read);
  }
}

// The content of an opened file. A reparse point that is no link (a cloud placeholder, a
// deduplicated file) is read as the system shows it, through its filter: opened again in the
// same folder without FILE_FLAG_OPEN_REPARSE_POINT, which such a point does not redirect, and
// checked to be the same file.
std::expected<std::string, uint32_t> read_content(const Opened& o) {
  if (o.kind == EntryKind::Link) return std::unexpected(kLinkNotFollowed);
  if (o.kind != EntryKind::File) return std::unexpected(static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  if (!o.reparse_content || !o.folder) return read_opened(o.handle.get());
  HANDLE handle = nullptr;
  const NTSTATUS status = open_relative(o.folder, o.name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, kNonDirectoryFile,
                                        kFileOpen, &handle, false);
  if (status < 0) return std::unexpected(error_of(status));
  const win32::OwnedHandle content(handle);
  if (!same_file(handle, o.handle.get())) return std::unexpected(kLinkNotFollowed);
  return read_opened(handle);
}

// An entry met by walk_tree: its handle, opened relative to the walked folder's.
class WinEntry final : public WalkedEntry {
 public:
  WinEntry(Opened& opened, const std::wstring& folder_final, std::filesystem::path path)
      : WalkedEntry(std::move(path), opened.kind), o_(opened), folder_final_(folder_final) {}

  uint32_t remove() override {
    if (const uint32_t code = delete_opened(o_); code != 0 || kind() != EntryKind::Directory) return code;
    // The folder went by its handle; one swapped for a link since it was entered went from where
    // it was moved, and the link at its name goes as a link, or stays (kLinkKept).
    auto now = open_at(o_.folder, folder_final_, o_.name, Purpose::Delete);
    if (!now || now->kind != EntryKind::Link) return 0;
    return delete_opened(*now);
  }

  uint32_t rename_within_folder(const std::filesystem::path& name) override {
    if (kind() == EntryKind::Link) return kLinkKept;
    if (name.empty() || name.has_parent_path()) return ERROR_INVALID_NAME;
    return kavelune::win32::rename_relative(o_.handle.get(), o_.folder, name.wstring(), false);
  }

  std::expected<std::string, uint32_t> read() override { return read_content(o_); }

 private:
  Opened& o_;
  const std::wstring& folder_final_;
};

// Hands each entry of the opened folder (at `path`) to the visitor, each opened relative to the
// folder's handle and folders entered through their own.
void visit_opened(const Opened& folder, const std::filesystem::path& path, TreeVisitor& visitor, Purpose purpose,
                  uint32_t& listed) {
  auto names = names_in(folder.handle.get());
  if (!names) {
    listed = names.error();
    return;
  }
  listed = 0;
  detail::walk_listed(path);
  for (const std::wstring& name : *names) {
    auto entry = open_at(folder.handle.get(), folder.final, name, purpose);
    // Held open by a program that shares no deletion: still met (for the caller to report or
    // queue it), its removal then refused.
    if (!entry && purpose == Purpose::Delete) entry = open_at(folder.handle.get(), folder.final, name, Purpose::Look);
    if (!entry || entry->kind == EntryKind::Missing) continue;  // gone since the listing, or not to be examined
    WinEntry walked(*entry, folder.final, path / name);
    if (!visitor.visit(walked) || entry->kind != EntryKind::Directory) continue;
    uint32_t inner = 0;
    visit_opened(*entry, walked.path(), visitor, purpose, inner);
    visitor.leave(walked, inner);
  }
}

std::vector<DirEntry> entries_of(const Opened& folder, const std::vector<std::wstring>& names,
                                 const std::filesystem::path& path, std::vector<Opened>* folders) {
  std::vector<DirEntry> out;
  for (const std::wstring& name : names) {
    auto entry = open_at(folder.handle.get(), folder.final, name, Purpose::Look);
    if (!entry || entry->kind == EntryKind::Missing) continue;  // gone, or not to be examined
    out.push_back({path / name, entry->kind});
    if (folders && entry->kind == EntryKind::Directory) folders->push_back(std::move(*entry));
  }
  return out;
}

uint32_t walk(const Opened& folder, const std::filesystem::path& path, std::vector<DirEntry>& out, bool hooked = true) {
  auto names = names_in(folder.handle.get());
  if (!names) return names.error();
  if (hooked) detail::walk_listed(path);
  std::vector<Opened> folders;
  std::vector<DirEntry> here = entries_of(folder, *names, path, &folders);
  size_t next = 0;
  for (DirEntry& entry : here) {
    const bool is_folder = entry.kind == EntryKind::Directory;
    const std::filesystem::path at = entry.path;
    out.push_back(std::move(entry));
    if (!is_folder) continue;
    if (const uint32_t code = walk(folders[next++], at, out, hooked); code != 0) return code;
  }
  return 0;
}

}  // namespace

EntryKind entry_kind(const std::filesystem::path& path) {
  auto opened = open_entry(path, Purpose::Look);
  return opened ? opened->kind : EntryKind::Missing;
}

std::expected<std::vector<DirEntry>, uint32_t> list_directory(const std::filesystem::path& path) {
  auto folder = open_entry(path, Purpose::Look);
  if (!folder) return std::unexpected(folder.error());
  if (folder->kind != EntryKind::Directory) return std::unexpected(static_cast<uint32_t>(ERROR_DIRECTORY));
  auto names = names_in(folder->handle.get());
  if (!names) return std::unexpected(names.error());
  detail::walk_listed(path);
  return entries_of(*folder, *names, path, nullptr);
}

std::expected<std::vector<DirEntry>, uint32_t> list_tree(const std::filesystem::path& root) {
  auto folder = open_folder(root);  // the root may be a link: the user's folder kept elsewhere
  if (!folder) return std::unexpected(folder.error());
  std::vector<DirEntry> out;
  if (const uint32_t code = walk(*folder, root, out); code != 0) return std::unexpected(code);
  return out;
}

uint32_t delete_file(const std::filesystem::path& path) {
  auto entry = open_entry(path, Purpose::Delete);
  if (!entry) return entry.error();
  if (entry->kind == EntryKind::Directory) return ERROR_ACCESS_DENIED;  // as DeleteFileW answers a folder
  if (entry->kind == EntryKind::Missing) return ERROR_FILE_NOT_FOUND;
  return delete_opened(*entry);
}

uint32_t remove_empty_directory(const std::filesystem::path& path) {
  auto entry = open_entry(path, Purpose::Delete);
  if (!entry) return entry.error();
  if (entry->kind == EntryKind::File) return ERROR_DIRECTORY;
  if (entry->kind == EntryKind::Missing) return ERROR_FILE_NOT_FOUND;
  if (entry->kind == EntryKind::Directory) {
    // Deletion by handle of a folder that is not empty is not refused at once on every system.
    auto names = names_in(entry->handle.get());
    if (!names) return names.error();
    if (!names->empty()) return ERROR_DIR_NOT_EMPTY;
  }
  return delete_opened(*entry);
}

uint32_t remove_tree(const std::filesystem::path& path) {
  auto entry = open_entry(path, Purpose::Delete);
  if (!entry) return entry.error();
  // Where a link cannot go (Wine), a tree that holds one is refused before anything of it goes,
  // rather than half emptied. The walk still judges each entry again as it deletes.
  if (!links_removable() && entry->kind == EntryKind::Directory) {
    std::vector<DirEntry> below;
    // Not told to the test hook: the swap it makes is for the deleting walk to meet.
    if (const uint32_t code = walk(*entry, path, below, false); code != 0) return code;
    for (const DirEntry& e : below) {
      if (e.kind == EntryKind::Link) return kLinkKept;
    }
  }
  return remove_opened(*entry, path);
}

uint32_t rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Wine moves what a host link points at, not the link.
  if (under_wine() && entry_kind(from) == EntryKind::Link) return kLinkKept;
  return result(MoveFileExW(from.c_str(), to.c_str(), 0));
}

uint32_t delete_at_reboot(const std::filesystem::path& path) {
  return result(MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
}

std::expected<std::string, uint32_t> read_file_no_follow(const std::filesystem::path& path) {
  auto source = open_entry(path, Purpose::Read);
  if (!source) return std::unexpected(source.error());
  return read_content(*source);
}

std::expected<std::string, uint32_t> read_file_below(const std::filesystem::path& root,
                                                     const std::filesystem::path& relative) {
  if (relative.empty() || relative.has_root_path()) return std::unexpected(static_cast<uint32_t>(ERROR_INVALID_NAME));
  auto folder = open_folder(root);  // the root may be a link: the user's folder kept elsewhere
  if (!folder) return std::unexpected(folder.error());
  const std::wstring file = relative.filename().wstring();
  for (const std::filesystem::path& part : relative.parent_path()) {
    if (part == L"." || part == L"..") return std::unexpected(static_cast<uint32_t>(ERROR_INVALID_NAME));
    auto inner = open_at(folder->handle.get(), folder->final, part.wstring(), Purpose::Look);
    if (!inner) return std::unexpected(inner.error());
    if (inner->kind == EntryKind::Link) return std::unexpected(kLinkNotFollowed);
    if (inner->kind != EntryKind::Directory) return std::unexpected(static_cast<uint32_t>(ERROR_DIRECTORY));
    folder = std::move(inner);
  }
  if (file.empty() || file == L"." || file == L"..") return std::unexpected(static_cast<uint32_t>(ERROR_INVALID_NAME));
  auto source = open_at(folder->handle.get(), folder->final, file, Purpose::Read);
  if (!source) return std::unexpected(source.error());
  return read_content(*source);
}

uint32_t walk_tree(const std::filesystem::path& root, TreeVisitor& visitor, WalkFor purpose) {
  auto folder = open_folder(root);  // the root may be a link: the user's folder kept elsewhere
  if (!folder) return folder.error();
  uint32_t listed = 0;
  visit_opened(*folder, root, visitor, purpose == WalkFor::Change ? Purpose::Delete : Purpose::Read, listed);
  return listed;
}

uint32_t copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = read_file_no_follow(from);
  if (!bytes) return bytes.error();
  return detail::replace_contents(to, *bytes, 0666);
}

namespace {

// The folder `name` made new in the folder open as `folder`, and open for adding to: made and
// opened in one call, so nothing can stand at the name in between.
std::expected<HANDLE, uint32_t> make_folder_at(HANDLE folder, const std::filesystem::path& name) {
  if (name.empty() || name.has_parent_path() || name == L"." || name == L"..") {
    return std::unexpected(static_cast<uint32_t>(ERROR_INVALID_NAME));
  }
  HANDLE made = nullptr;
  const NTSTATUS status =
      open_relative(folder, name.wstring(),
                    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES,
                    kDirectoryFile, kFileCreate, &made);
  if (status < 0) return std::unexpected(error_of(status));
  return made;
}

}  // namespace

std::expected<NewFolder, uint32_t> NewFolder::create(const std::filesystem::path& path) {
  std::filesystem::path p = path.lexically_normal();
  if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  auto folder = open_folder(p.parent_path());
  if (!folder) return std::unexpected(folder.error());
  auto made = make_folder_at(folder->handle.get(), p.filename());
  if (!made) return std::unexpected(made.error());
  return NewFolder(reinterpret_cast<intptr_t>(*made));
}

NewFolder::NewFolder(NewFolder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NewFolder::~NewFolder() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::expected<NewFolder, uint32_t> NewFolder::create_folder(const std::filesystem::path& name) const {
  auto made = make_folder_at(reinterpret_cast<HANDLE>(handle_), name);
  if (!made) return std::unexpected(made.error());
  return NewFolder(reinterpret_cast<intptr_t>(*made));
}

uint32_t NewFolder::create_file(const std::filesystem::path& name, std::string_view bytes) const {
  if (name.empty() || name.has_parent_path()) return ERROR_INVALID_NAME;
  HANDLE handle = nullptr;
  const NTSTATUS status = open_relative(reinterpret_cast<HANDLE>(handle_), name.wstring(), GENERIC_WRITE,
                                        kNonDirectoryFile, kFileCreate, &handle);
  if (status < 0) return error_of(status);
  const win32::OwnedHandle file(handle);
  for (size_t done = 0; done < bytes.size();) {
    DWORD wrote = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(handle, bytes.data() + done, piece, &wrote, nullptr)) return GetLastError();
    done += wrote;
  }
  return result(FlushFileBuffers(handle));
}

uint32_t create_directories(const std::filesystem::path& path) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  const EntryKind kind = entry_kind(path);
  if (kind == EntryKind::Directory) return 0;
  // A link to a folder where the folders begin is a root the user moved: what is missing is made
  // in it.
  if (kind == EntryKind::Link && open_folder(path)) return 0;
  if (kind != EntryKind::Missing) return ERROR_ALREADY_EXISTS;
  if (path.has_parent_path() && path.parent_path() != path) {
    if (const uint32_t code = platform::create_directories(path.parent_path()); code != 0) return code;
  }
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS && entry_kind(path) == EntryKind::Directory ? 0 : error;
}

}  // namespace kavelune::platform

namespace kavelune::platform {
namespace {

// Opens the file at `path` in its folder, made when missing, never through a link: an existing
// entry is opened as itself and judged by its handle (kLinkNotFollowed for a link), and a
// missing one is made with FILE_CREATE, which a dangling link at the name refuses instead of
// making its target.
std::expected<Opened, uint32_t> open_no_follow(const std::filesystem::path& path, bool append) {
  std::filesystem::path p = path.lexically_normal();
  auto folder = open_folder(p.parent_path());
  if (!folder) return std::unexpected(folder.error());
  const std::wstring name = p.filename().wstring();
  const ACCESS_MASK access = FILE_READ_ATTRIBUTES | (append ? FILE_APPEND_DATA : GENERIC_WRITE);
  Opened file;
  for (int attempt = 0; attempt < 3 && !file.handle; ++attempt) {
    HANDLE handle = nullptr;
    NTSTATUS status = open_relative(folder->handle.get(), name, access, kNonDirectoryFile, kFileOpen, &handle);
    if (status == kavelune::win32::kNameNotFound) {
      status = open_relative(folder->handle.get(), name, access, kNonDirectoryFile, kFileCreate, &handle);
      if (status == kavelune::win32::kNameCollision) continue;  // made meanwhile, or a dangling link
    }
    if (status < 0) return std::unexpected(error_of(status));
    file.handle.reset(handle);
  }
  if (!file.handle) return std::unexpected(kLinkNotFollowed);
  judge(file, child_name(folder->final, name));
  if (file.kind == EntryKind::Link) return std::unexpected(kLinkNotFollowed);  // planted where our file should be
  if (file.kind != EntryKind::File) return std::unexpected(static_cast<uint32_t>(ERROR_CANT_ACCESS_FILE));
  return file;
}

uint32_t write_no_follow(const std::filesystem::path& path, std::string_view bytes, bool append) {
  auto file = open_no_follow(path, append);
  if (!file) return file.error();
  uint32_t code = 0;
  if (!append && !SetEndOfFile(file->handle.get())) code = GetLastError();
  size_t done = 0;
  while (code == 0 && done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file->handle.get(), bytes.data() + done, piece, &wrote, nullptr)) code = GetLastError();
    done += wrote;
  }
  return code;
}

}  // namespace

uint32_t append_file_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  return write_no_follow(path, bytes, true);
}

uint32_t write_file_no_follow(const std::filesystem::path& path, std::string_view bytes) {
  return write_no_follow(path, bytes, false);
}

std::expected<std::FILE*, uint32_t> open_append_no_follow(const std::filesystem::path& path) {
  auto file = open_no_follow(path, true);
  if (!file) return std::unexpected(file.error());
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file->handle.get()), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fd < 0) return std::unexpected(static_cast<uint32_t>(ERROR_TOO_MANY_OPEN_FILES));
  file->handle.release();  // the descriptor owns it now
  std::FILE* stream = _fdopen(fd, "ab");
  if (!stream) {
    _close(fd);
    return std::unexpected(static_cast<uint32_t>(ERROR_TOO_MANY_OPEN_FILES));
  }
  return stream;
}

}  // namespace kavelune::platform

namespace kavelune::platform {

uint32_t create_admin_only_directory(const std::filesystem::path& path) {
  // Protected: Administrators and SYSTEM in full, inherited by what is made inside; nothing for
  // anyone else.
  auto descriptor = security_from_sddl("D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  if (!descriptor) return ERROR_INVALID_SECURITY_DESCR;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor->bytes.data(), FALSE};
  return CreateDirectoryW(path.c_str(), &attributes) ? 0 : GetLastError();
}

}  // namespace kavelune::platform

namespace kavelune::platform {

std::optional<uint64_t> last_write_filetime(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) + data.ftLastWriteTime.dwLowDateTime;
}

}  // namespace kavelune::platform

namespace kavelune::platform {

bool links_removable() { return !under_wine(); }

}  // namespace kavelune::platform
