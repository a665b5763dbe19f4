#include "kavelune/platform/registry.h"

namespace kavelune::platform {
namespace {

// Linux has no registry: every operation says so.
class NoRegistry final : public Registry {
 public:
  uint32_t open_key(RegistryRoot, std::string_view, bool) override { return kErrorCallNotImplemented; }
  uint32_t create_key(RegistryRoot, std::string_view) override { return kErrorCallNotImplemented; }
  std::expected<RegistryData, uint32_t> query_value(RegistryRoot, std::string_view, std::string_view) override {
    return std::unexpected(kErrorCallNotImplemented);
  }
  uint32_t set_value(RegistryRoot, std::string_view, std::string_view, const RegistryData&) override {
    return kErrorCallNotImplemented;
  }
  uint32_t delete_value(RegistryRoot, std::string_view, std::string_view) override { return kErrorCallNotImplemented; }
  uint32_t delete_tree(RegistryRoot, std::string_view) override { return kErrorCallNotImplemented; }
  std::expected<std::vector<std::string>, uint32_t> subkeys(RegistryRoot, std::string_view) override {
    return std::unexpected(kErrorCallNotImplemented);
  }
};

}  // namespace

Registry& system_registry() {
  static NoRegistry registry;
  return registry;
}

bool has_system_registry() { return false; }

}  // namespace kavelune::platform
