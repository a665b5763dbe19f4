#include "kavelune/platform/registry.h"

#include <fmt/format.h>

#include "kavelune/base/ascii.h"
#include "kavelune/base/utf8.h"

namespace kavelune::platform {
namespace {

std::string root_name(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? "HKLM" : "HKCU"; }

std::string key_id(RegistryRoot root, std::string_view path) { return root_name(root) + "\\" + ascii_lower(path); }

bool is_below(std::string_view id, std::string_view parent) {
  return id.size() > parent.size() && id.starts_with(parent) && id[parent.size()] == '\\';
}

}  // namespace

uint32_t MemoryRegistry::open_key(RegistryRoot root, std::string_view path, bool for_write) {
  const auto it = keys_.find(key_id(root, path));
  if (it == keys_.end()) return kErrorFileNotFound;
  if (for_write && it->second.deny_writes) return kErrorAccessDenied;
  return 0;
}

uint32_t MemoryRegistry::create_key(RegistryRoot root, std::string_view path) {
  if (path.empty()) return kErrorAccessDenied;
  // Parents first, as the registry makes them.
  for (size_t end = path.find('\\'); ; end = path.find('\\', end + 1)) {
    const std::string_view prefix = path.substr(0, end);
    const std::string id = key_id(root, prefix);
    if (!keys_.contains(id)) {
      keys_[id];
      key_names_[id] = root_name(root) + "\\" + std::string(prefix);
    }
    if (end == std::string_view::npos) break;
  }
  return keys_[key_id(root, path)].deny_writes ? kErrorAccessDenied : 0;
}

std::expected<RegistryData, uint32_t> MemoryRegistry::query_value(RegistryRoot root, std::string_view path,
                                                                  std::string_view name) {
  const auto key = keys_.find(key_id(root, path));
  if (key == keys_.end()) return std::unexpected(kErrorFileNotFound);
  const auto value = key->second.values.find(ascii_lower(name));
  if (value == key->second.values.end()) return std::unexpected(kErrorFileNotFound);
  return value->second;
}

uint32_t MemoryRegistry::set_value(RegistryRoot root, std::string_view path, std::string_view name,
                                   const RegistryData& data) {
  const auto key = keys_.find(key_id(root, path));
  if (key == keys_.end()) return kErrorFileNotFound;
  if (key->second.deny_writes) return kErrorAccessDenied;
  key->second.values[ascii_lower(name)] = data;
  key->second.value_names[ascii_lower(name)] = std::string(name);
  return 0;
}

uint32_t MemoryRegistry::delete_value(RegistryRoot root, std::string_view path, std::string_view name) {
  const auto key = keys_.find(key_id(root, path));
  if (key == keys_.end()) return kErrorFileNotFound;
  if (key->second.deny_writes) return kErrorAccessDenied;
  if (key->second.values.erase(ascii_lower(name)) == 0) return kErrorFileNotFound;
  key->second.value_names.erase(ascii_lower(name));
  return 0;
}

uint32_t MemoryRegistry::delete_tree(RegistryRoot root, std::string_view path) {
  if (path.empty()) return kErrorAccessDenied;
  const std::string id = key_id(root, path);
  if (!keys_.contains(id)) return kErrorFileNotFound;
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (it->first == id || is_below(it->first, id)) {
      if (it->second.deny_writes) return kErrorAccessDenied;
    }
    ++it;
  }
  std::erase_if(keys_, [&](const auto& entry) { return entry.first == id || is_below(entry.first, id); });
  std::erase_if(key_names_, [&](const auto& entry) { return entry.first == id || is_below(entry.first, id); });
  return 0;
}

std::expected<std::vector<std::string>, uint32_t> MemoryRegistry::subkeys(RegistryRoot root, std::string_view path) {
  const std::string id = key_id(root, path);
  if (!keys_.contains(id)) return std::unexpected(kErrorFileNotFound);
  std::vector<std::string> out;
  for (const auto& [below, name] : key_names_) {
    if (is_below(below, id) && below.find('\\', id.size() + 1) == std::string::npos) {
      out.push_back(name.substr(name.rfind('\\') + 1));
    }
  }
  return out;
}

void MemoryRegistry::deny_writes(RegistryRoot root, std::string_view path) {
  create_key(root, path);
  keys_[key_id(root, path)].deny_writes = true;
}

bool MemoryRegistry::key_exists(RegistryRoot root, std::string_view path) const {
  return keys_.contains(key_id(root, path));
}

std::string MemoryRegistry::dump() const {
  std::string out;
  for (const auto& [id, key] : keys_) {
    out += key_names_.at(id) + "\n";
    for (const auto& [lower, data] : key.values) {
      out += fmt::format("{}\\\\{}={}:{}\n", key_names_.at(id), key.value_names.at(lower), data.type, data.bytes);
    }
  }
  return out;
}

std::string registry_bytes_text(std::string_view bytes) {
  std::string out;
  const size_t units = bytes.size() / 2;  // an odd last byte is dropped
  auto unit = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  };
  for (size_t i = 0; i < units; ++i) {
    const uint16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (unit(i + 1) - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string registry_string_bytes(std::string_view utf8) {
  std::string out;
  for (char32_t cp : decode_utf8(utf8)) {
    auto unit = [&](uint16_t u) {
      out += static_cast<char>(u & 0xff);
      out += static_cast<char>(u >> 8);
    };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(static_cast<uint16_t>(0xd800 + (cp >> 10)));
      unit(static_cast<uint16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      unit(static_cast<uint16_t>(cp));
    }
  }
  out.append(2, '\0');
  return out;
}

}  // namespace kavelune::platform
