#include <windows.h>

#include "kavelune/platform/registry.h"
#include "kavelune/platform/win32/owned_handle.h"
#include "kavelune/platform/win32/wide.h"

namespace kavelune::platform {
namespace {

HKEY root_key(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// A name that cannot be represented names no key.
std::expected<std::wstring, uint32_t> wide(std::string_view text) {
  auto converted = win32::to_wide(text);
  if (!converted) return std::unexpected(static_cast<uint32_t>(ERROR_INVALID_NAME));
  return std::move(*converted);
}

class SystemRegistry final : public Registry {
 public:
  uint32_t open_key(RegistryRoot root, std::string_view path, bool for_write) override {
    auto w = wide(path);
    if (!w) return w.error();
    win32::OwnedRegistryKey holder;
    return RegOpenKeyExW(root_key(root), w->c_str(), 0, for_write ? KEY_WRITE : KEY_READ, holder.put());
  }
  uint32_t create_key(RegistryRoot root, std::string_view path) override {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    auto w = wide(path);
    if (!w) return w.error();
    win32::OwnedRegistryKey holder;
    return RegCreateKeyExW(root_key(root), w->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           holder.put(), nullptr);
  }
  std::expected<RegistryData, uint32_t> query_value(RegistryRoot root, std::string_view path,
                                                    std::string_view name) override {
    auto w = wide(path);
    auto n = wide(name);
    if (!w) return std::unexpected(w.error());
    if (!n) return std::unexpected(n.error());
    win32::OwnedRegistryKey holder;
    if (LSTATUS rc = RegOpenKeyExW(root_key(root), w->c_str(), 0, KEY_READ, holder.put()); rc != ERROR_SUCCESS) {
      return std::unexpected(static_cast<uint32_t>(rc));
    }
    std::string buffer(2048, '\0');
    for (;;) {
      DWORD type = 0;
      DWORD size = static_cast<DWORD>(buffer.size());
      const LSTATUS rc = RegQueryValueExW(holder.get(), n->c_str(), nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer.data()), &size);
      if (rc == ERROR_MORE_DATA) {
        buffer.resize(std::max<size_t>(size, buffer.size() * 2));
        continue;
      }
      if (rc != ERROR_SUCCESS) return std::unexpected(static_cast<uint32_t>(rc));
      buffer.resize(size);
      return RegistryData{type, std::move(buffer)};
    }
  }
  uint32_t set_value(RegistryRoot root, std::string_view path, std::string_view name,
                     const RegistryData& data) override {
    auto w = wide(path);
    auto n = wide(name);
    if (!w) return w.error();
    if (!n) return n.error();
    win32::OwnedRegistryKey holder;
    if (LSTATUS rc = RegOpenKeyExW(root_key(root), w->c_str(), 0, KEY_WRITE, holder.put()); rc != ERROR_SUCCESS) return rc;
    return RegSetValueExW(holder.get(), n->c_str(), 0, data.type, reinterpret_cast<const BYTE*>(data.bytes.data()),
                          static_cast<DWORD>(data.bytes.size()));
  }
  uint32_t delete_value(RegistryRoot root, std::string_view path, std::string_view name) override {
    auto w = wide(path);
    auto n = wide(name);
    if (!w) return w.error();
    if (!n) return n.error();
    win32::OwnedRegistryKey holder;
    if (LSTATUS rc = RegOpenKeyExW(root_key(root), w->c_str(), 0, KEY_WRITE, holder.put()); rc != ERROR_SUCCESS) return rc;
    return RegDeleteValueW(holder.get(), n->c_str());
  }
  uint32_t delete_tree(RegistryRoot root, std::string_view path) override {
    // RegDeleteTreeW with no sub-key empties the root itself: never asked for.
    if (path.empty()) return ERROR_ACCESS_DENIED;
    auto w = wide(path);
    if (!w) return w.error();
    return RegDeleteTreeW(root_key(root), w->c_str());
  }
  std::expected<std::vector<std::string>, uint32_t> subkeys(RegistryRoot root, std::string_view path) override {
    auto w = wide(path);
    if (!w) return std::unexpected(w.error());
    win32::OwnedRegistryKey holder;
    if (LSTATUS rc = RegOpenKeyExW(root_key(root), w->c_str(), 0, KEY_READ, holder.put()); rc != ERROR_SUCCESS) {
      return std::unexpected(static_cast<uint32_t>(rc));
    }
    std::vector<std::string> out;
    for (DWORD index = 0;; ++index) {
      wchar_t name[2048];
      DWORD length = 2048;
      const LSTATUS rc = RegEnumKeyExW(holder.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc == ERROR_MORE_DATA) continue;  // longer than a name can be
      if (rc != ERROR_SUCCESS) return std::unexpected(static_cast<uint32_t>(rc));
      if (auto text = win32::from_wide(std::wstring_view(name, length))) out.push_back(std::move(*text));
    }
    return out;
  }
};

}  // namespace

Registry& system_registry() {
  static SystemRegistry registry;
  return registry;
}

bool has_system_registry() { return true; }

}  // namespace kavelune::platform
