// kavelune/webdata/schema_methods.h: the scheme family of the data methods.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::coordinator {
class Coordinator;
}
namespace kavelune::engine {
class EngineManager;
}
namespace kavelune::store {
class Store;
}

namespace kavelune::webdata {

Result<nlohmann::json> schema_list(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_active(coordinator::Coordinator& c);
Result<nlohmann::json> schema_set_active(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_get_config(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_save_config(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_reset_config(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_invalidate(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_rebuild_cache(coordinator::Coordinator& c);
Result<nlohmann::json> schema_set_dict_enabled(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> schema_layouts(coordinator::Coordinator& c);
// `store` may be null (no user data is cleared then).
Result<nlohmann::json> schema_delete(coordinator::Coordinator& c, store::Store* store, const nlohmann::json& params);

// `<user data>/schemas` as resolved at start-up (config/data_roots.h), made when missing:
// "无用户配置目录" without a user data folder; a link swapped in there since is refused.
Result<std::filesystem::path> user_schemas_dir(engine::EngineManager& m);
// `<resource folder>/schemas` when it is a folder.
std::optional<std::filesystem::path> system_schemas_dir(engine::EngineManager& m);

}  // namespace kavelune::webdata
