// kavelune/rpc/control_router.h: the control pipe's router: the configuration and system methods
// served here, every other name handed to the host's data methods.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/config/config_load.h"
#include "kavelune/rpc/host.h"

namespace kavelune::rpc {

// The program version reported by system.info and the capabilities document.
inline constexpr std::string_view kRpcVersion = "0.110.3";

// Names are compared byte for byte. The configuration methods read the files afresh and save
// into `folders.user`; the process's folders when none are given.
// The names of the methods served here, in the router's table.
std::vector<std::string_view> router_method_names();

Result<nlohmann::json> dispatch_request(const ControlServerState& state, std::string_view method,
                                        const nlohmann::json& params);
Result<nlohmann::json> dispatch_request(const ControlServerState& state, const config::ConfigFolders& folders,
                                        std::string_view method, const nlohmann::json& params);

// No error answer is longer than this: a method's error text past it is cut (texts that quote
// a caller's input quote an excerpt of it to begin with, see rpc/params.h).
inline constexpr size_t kMaxErrorText = 4096;

// One request body to its response body: an unreadable request answers id 0 and "invalid
// request: " with the reader's error; no exception of a method escapes; a result over the frame
// limit or one that cannot be encoded answers an error with the request's id. The body is given
// back once it is read, before the method runs.
std::string answer_request(const ControlServerState& state, std::string body);

}  // namespace kavelune::rpc
