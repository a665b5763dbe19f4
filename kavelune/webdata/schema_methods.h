// kavelune/webdata/schema_methods.h: the scheme family of the data methods.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::webdata {

Result<nlohmann::json> schema_list(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_active(coordinator::Coordinator& c);
Result<nlohmann::json> schema_set_active(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_get_config(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_save_config(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_reset_config(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_invalidate(coordinator::Coordinator& c, const nlohmann::json& params);

}  // namespace kavelune::webdata
