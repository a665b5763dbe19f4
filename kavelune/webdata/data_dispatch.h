// kavelune/webdata/data_dispatch.h: the data methods behind the control pipe: every name the router
// does not serve itself comes here.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/webdata/data_methods.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::webdata {

struct WebdataContext {
  std::shared_ptr<coordinator::Coordinator> coordinator;
  // Sends one message on the service's restart channel; false when none is installed.
  std::function<bool()> restart;
};

// One data method: its name, written in the dispatcher's table only, and what serves it.
struct WebdataMethod {
  std::string_view name;
  DataMethodFn run = nullptr;  // over the coordinator
  // For the few that need none; `run` is then null.
  Result<nlohmann::json> (*run_alone)(const WebdataContext& context, const nlohmann::json& params) = nullptr;
};

// Every data method, in one table.
std::span<const WebdataMethod> webdata_methods();

// Exact, case-sensitive names; any other name answers "unknown method: <name>". A method over the
// coordinator answers "<name>: not built into this program" when the context has none.
Result<nlohmann::json> dispatch_webdata_method(const WebdataContext& context, std::string_view method,
                                               const nlohmann::json& params);

}  // namespace kavelune::webdata
