#include "apps/uninstall/registry_ops.h"

#include <mutex>

#include "apps/uninstall/meta.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/windows_path.h"

namespace kavelune::uninstall {
namespace {

struct AllowedKeys {
  std::mutex lock;
  std::vector<std::pair<platform::RegistryRoot, std::string>> keys;
};

AllowedKeys& allowed() {
  static AllowedKeys keys;
  return keys;
}

bool same_key(std::string_view a, std::string_view b) { return equals_ignoring_ascii_case(a, b); }

}  // namespace

std::expected<std::string, uint32_t> reg_read_string(platform::RegistryRoot root, std::string_view path,
                                                     std::string_view name) {
  auto data = sys().registry->query_value(root, path, name);
  if (!data) return std::unexpected(data.error());
  if (data->type != platform::kRegSz && data->type != platform::kRegExpandSz && data->type != platform::kRegMultiSz) {
    return std::unexpected(platform::kErrorBadFileType);
  }
  std::string text = platform::registry_bytes_text(data->bytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (data->type == platform::kRegMultiSz) {
    for (char& ch : text) {
      if (ch == '\0') ch = '\n';
    }
  }
  return text;
}

uint32_t reg_set_string(platform::RegistryRoot root, std::string_view path, std::string_view name,
                        std::string_view text) {
  return sys().registry->set_value(root, path, name, {platform::kRegSz, platform::registry_string_bytes(text)});
}

uint32_t delete_owned_tree(platform::RegistryRoot root, std::string_view path) {
  if (path.empty()) return platform::kErrorAccessDenied;
  bool owned = false;
  if (root == platform::RegistryRoot::LocalMachine && meta::has_manifest()) {
    owned = same_key(path, meta::app_key_path()) || same_key(path, meta::uninstall_key_path());
  }
  {
    std::lock_guard guard(allowed().lock);
    for (const auto& [key_root, key] : allowed().keys) owned = owned || (key_root == root && same_key(path, key));
  }
  if (!owned) return platform::kErrorAccessDenied;
  return sys().registry->delete_tree(root, path);
}

void allow_key(platform::RegistryRoot root, std::string path) {
  std::lock_guard guard(allowed().lock);
  allowed().keys.emplace_back(root, std::move(path));
}

void clear_allowed_keys() {
  std::lock_guard guard(allowed().lock);
  allowed().keys.clear();
}

}  // namespace kavelune::uninstall
