// kavelune/webdata/dispatch.h: the data methods behind the control pipe: every name the router
// does not serve itself comes here.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::webdata {

struct WebdataContext {
  std::shared_ptr<coordinator::Coordinator> coordinator;
  // Sends one message on the service's restart channel; false when none is installed.
  std::function<bool()> restart;
};

// Exact, case-sensitive names. A name of a data method this program does not have yet answers
// "<name>: not built into this program"; any other unknown name "unknown method: <name>".
Result<nlohmann::json> dispatch_webdata_method(const WebdataContext& context, std::string_view method,
                                               const nlohmann::json& params);

}  // namespace kavelune::webdata
