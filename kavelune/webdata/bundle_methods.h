// kavelune/webdata/bundle_methods.h: the backup methods and the scheme-package methods, over
// the bundle engine.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::coordinator {
class Coordinator;
}
namespace kavelune::store {
class Store;
}

namespace kavelune::webdata {

// `store` may be null: create and restore then answer "无持久化存储", inspect works without it.
Result<nlohmann::json> backup_create(coordinator::Coordinator& c, store::Store* store, const nlohmann::json& params);
Result<nlohmann::json> backup_inspect(const nlohmann::json& params);
Result<nlohmann::json> backup_restore(coordinator::Coordinator& c, store::Store* store, const nlohmann::json& params);

Result<nlohmann::json> scheme_export_package(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> scheme_preview_import(coordinator::Coordinator& c, const nlohmann::json& params);
Result<nlohmann::json> scheme_import_package(coordinator::Coordinator& c, const nlohmann::json& params);

}  // namespace kavelune::webdata
