// kavelune/base/win32/relative_file.h: a file opened, made or renamed by its name in a folder
// open as a handle (NtCreateFile with a root handle, a rename with a root folder), for which the
// Windows API has no call of its own: nothing on the folder's path is resolved again. In base so
// that base's own temporaries (new_file.cpp) and the platform layer's walks share it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kavelune::win32 {

inline constexpr ULONG kFileOpen = 1, kFileCreate = 2;  // FILE_OPEN, FILE_CREATE
inline constexpr ULONG kDirectoryFile = 0x1, kSynchronousIo = 0x20, kNonDirectoryFile = 0x40, kOpenForBackup = 0x4000,
                       kOpenReparsePoint = 0x200000;
inline constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);  // STATUS_OBJECT_NAME_COLLISION
inline constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);   // STATUS_OBJECT_NAME_NOT_FOUND
inline constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103);  // STATUS_NOT_A_DIRECTORY

namespace detail {

struct NtName {
  USHORT length, maximum;
  const wchar_t* buffer;
};
struct NtAttributes {
  ULONG length;
  HANDLE root;
  NtName* name;
  ULONG attributes;
  void* descriptor;
  void* quality;
};
struct NtIoStatus {
  union {
    NTSTATUS status;
    void* pointer;
  };
  ULONG_PTR information;
};
using NtCreateFileFn = NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, NtAttributes*, NtIoStatus*, LARGE_INTEGER*, ULONG, ULONG,
                                        ULONG, ULONG, void*, ULONG);
using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, NtIoStatus*, void*, ULONG, ULONG);
using NtStatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);

struct Ntdll {
  NtCreateFileFn create = nullptr;
  NtSetInformationFileFn set_information = nullptr;
  NtStatusToErrorFn to_error = nullptr;
};

inline const Ntdll& ntdll() {
  static const Ntdll loaded = [] {
    Ntdll out;
    const HMODULE module = GetModuleHandleW(L"ntdll.dll");
    if (!module) return out;
    out.create = reinterpret_cast<NtCreateFileFn>(reinterpret_cast<void*>(GetProcAddress(module, "NtCreateFile")));
    out.set_information = reinterpret_cast<NtSetInformationFileFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "NtSetInformationFile")));
    out.to_error =
        reinterpret_cast<NtStatusToErrorFn>(reinterpret_cast<void*>(GetProcAddress(module, "RtlNtStatusToDosError")));
    return out;
  }();
  return loaded;
}

}  // namespace detail

// NtCreateFile of `name` (one name, no separators) in the folder open as `folder`: matched
// without case, synchronous I/O, `options` and `disposition` as NtCreateFile takes them.
inline NTSTATUS open_relative(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG options,
                              ULONG disposition, HANDLE* out) {
  constexpr ULONG kCaseInsensitive = 0x40;                                // OBJ_CASE_INSENSITIVE
  if (!detail::ntdll().create) return static_cast<NTSTATUS>(0xC0000002);  // STATUS_NOT_IMPLEMENTED
  const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  detail::NtName nt_name{bytes, bytes, name.data()};
  detail::NtAttributes attributes{sizeof(detail::NtAttributes), folder, &nt_name, kCaseInsensitive, nullptr, nullptr};
  detail::NtIoStatus io{};
  return detail::ntdll().create(out, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                disposition, options | kSynchronousIo, nullptr, 0);
}

// The Windows error code of an NTSTATUS.
inline uint32_t error_of(NTSTATUS status) {
  return detail::ntdll().to_error ? detail::ntdll().to_error(status) : ERROR_GEN_FAILURE;
}

// Renames the file open as `file` (opened with DELETE) to `name` in the folder open as
// `folder`: the new name is never resolved through the folder's path. NtSetInformationFile
// itself, since Wine's SetFileInformationByHandle makes the name a full path of the current
// folder first, which a root handle then refuses.
inline uint32_t rename_relative(HANDLE file, HANDLE folder, std::wstring_view name, bool replace) {
  constexpr ULONG kFileRenameInformation = 10;
  if (!detail::ntdll().set_information) return ERROR_CALL_NOT_IMPLEMENTED;
  // FILE_RENAME_INFORMATION, laid out as FILE_RENAME_INFO.
  std::vector<uint64_t> buffer((sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t)) / sizeof(uint64_t) + 1);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), info->FileNameLength);
  detail::NtIoStatus io{};
  const NTSTATUS status = detail::ntdll().set_information(
      file, &io, info, static_cast<ULONG>(buffer.size() * sizeof(uint64_t)), kFileRenameInformation);
  return status < 0 ? error_of(status) : 0;
}

}  // namespace kavelune::win32
