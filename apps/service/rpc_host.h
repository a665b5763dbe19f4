// apps/service/rpc_host.h: what the control server gets of the running service: the core's
// operations, the capabilities document and the installed fonts.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "apps/service/control_servers.h"
#include "apps/service/core.h"
#include "kavelune/base/result.h"

namespace kavelune::service {

class ServiceRpcHost final : public RpcHost {
 public:
  explicit ServiceRpcHost(Core core) : core_(std::move(core)) {}

  bool is_chinese_mode() override;
  std::string active_schema() override;
  bool reload_config() override;
  Result<nlohmann::json> dispatch(std::string_view method, const nlohmann::json& params) override;
  std::vector<FontFamily> list_font_families() override;

 private:
  Core core_;
};

// {appVersion, configKeys: [{key, type, values (enums only), default}]}, every registered key in
// registry order, the defaults from the system baseline (null where it has none).
Result<nlohmann::json> build_capabilities(const std::optional<std::filesystem::path>& system_data_dir);

// The font folders of the system and of the user (Windows layout, from SYSTEMROOT and USERPROFILE).
std::vector<std::filesystem::path> font_folders();

// One entry per family name, the first face seen winning, sorted by family name; the display
// name is the first family name that holds a CJK ideograph, else the family name.
std::vector<FontFamily> list_font_families_in(const std::vector<std::filesystem::path>& folders);

}  // namespace kavelune::service
