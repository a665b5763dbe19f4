// kavelune/platform/registry.h: the system registry as a small table of operations, so that the
// uninstaller's registry work runs against an in-memory registry in tests and on Linux.
#pragma once

#include <cerrno>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavelune::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegMultiSz = 7;

// System error codes the registry answers with, the system's own as os_error_text words them:
// the Win32 numbers on Windows, errno values of the same meaning elsewhere.
#ifdef _WIN32
inline constexpr uint32_t kErrorFileNotFound = 2;          // ERROR_FILE_NOT_FOUND
inline constexpr uint32_t kErrorAccessDenied = 5;          // ERROR_ACCESS_DENIED
inline constexpr uint32_t kErrorCallNotImplemented = 120;  // ERROR_CALL_NOT_IMPLEMENTED
inline constexpr uint32_t kErrorBadFileType = 222;         // ERROR_BAD_FILE_TYPE
#else
inline constexpr uint32_t kErrorFileNotFound = ENOENT;
inline constexpr uint32_t kErrorAccessDenied = EACCES;
inline constexpr uint32_t kErrorCallNotImplemented = ENOSYS;
inline constexpr uint32_t kErrorBadFileType = EINVAL;  // a value of another type than asked
#endif

struct RegistryData {
  uint32_t type = kRegSz;
  std::string bytes;  // as stored: UTF-16LE for the string kinds
  friend bool operator==(const RegistryData&, const RegistryData&) = default;
};

// Paths are relative to the root, components separated by "\"; names compare without regard to
// ASCII case, as the registry does. Every operation answers 0 or a system error code. The view is
// the native one of a 64-bit process.
class Registry {
 public:
  virtual ~Registry() = default;
  // Whether the key can be opened for reading (or for writing).
  virtual uint32_t open_key(RegistryRoot root, std::string_view path, bool for_write) = 0;
  // Creates the key and its missing parents, or opens it when it exists.
  virtual uint32_t create_key(RegistryRoot root, std::string_view path) = 0;
  // The whole value, however long.
  virtual std::expected<RegistryData, uint32_t> query_value(RegistryRoot root, std::string_view path,
                                                            std::string_view name) = 0;
  virtual uint32_t set_value(RegistryRoot root, std::string_view path, std::string_view name,
                             const RegistryData& data) = 0;
  virtual uint32_t delete_value(RegistryRoot root, std::string_view path, std::string_view name) = 0;
  // The key at `path` with its values and every key below it. An empty path is refused
  // (kErrorAccessDenied): it would name everything under the root.
  virtual uint32_t delete_tree(RegistryRoot root, std::string_view path) = 0;
  // The names of the key's direct subkeys, as created; names that are not valid UTF-16 are left
  // out.
  virtual std::expected<std::vector<std::string>, uint32_t> subkeys(RegistryRoot root, std::string_view path) = 0;
};

// The machine's registry; on systems without one every operation answers
// kErrorCallNotImplemented.
Registry& system_registry();
// Whether the machine has one (Windows): where it has none, a step that only keeps the registry
// in line with a setting has nothing to do.
bool has_system_registry();

// A registry held in memory, for tests and for the native build's runs.
class MemoryRegistry final : public Registry {
 public:
  uint32_t open_key(RegistryRoot root, std::string_view path, bool for_write) override;
  uint32_t create_key(RegistryRoot root, std::string_view path) override;
  std::expected<RegistryData, uint32_t> query_value(RegistryRoot root, std::string_view path,
                                                    std::string_view name) override;
  uint32_t set_value(RegistryRoot root, std::string_view path, std::string_view name,
                     const RegistryData& data) override;
  uint32_t delete_value(RegistryRoot root, std::string_view path, std::string_view name) override;
  uint32_t delete_tree(RegistryRoot root, std::string_view path) override;
  std::expected<std::vector<std::string>, uint32_t> subkeys(RegistryRoot root, std::string_view path) override;

  // Keys that refuse writes, as a key without write access does.
  void deny_writes(RegistryRoot root, std::string_view path);
  bool key_exists(RegistryRoot root, std::string_view path) const;
  // Every key and value as "HKLM\path" and "HKLM\path\\name=type:bytes" lines, for comparing
  // a whole registry before and after.
  std::string dump() const;

 private:
  struct Key {
    std::map<std::string, RegistryData> values;  // by lower-case name
    std::map<std::string, std::string> value_names;
    bool deny_writes = false;
  };
  std::map<std::string, Key> keys_;  // by "<root>\lower-case path"
  std::map<std::string, std::string> key_names_;
};

// UTF-8 <-> the UTF-16LE bytes of a string value (with its terminating NUL), for writing and for
// fixtures.
std::string registry_string_bytes(std::string_view utf8);
// The text of UTF-16LE bytes, NULs kept; an unpaired surrogate becomes U+FFFD.
std::string registry_bytes_text(std::string_view bytes);

}  // namespace kavelune::platform
