#include "kavelune/config/config_get.h"

#include <nlohmann/json.hpp>

#include "kavelune/config/config_json.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/data_dirs.h"

namespace kavelune::config {

Result<nlohmann::json> config_get_json(std::string_view key) {
  Result<nlohmann::json> root = [] () -> Result<nlohmann::json> {
    Result<Config> config = load_config(system_data_dir());
    if (!config) return fail(config.error());
    return serialize_config_json_rpc(*config);
  }();
  if (!root) return fail(root.error());
  return find_config_json_value(*root, key);
}

}  // namespace kavelune::config
