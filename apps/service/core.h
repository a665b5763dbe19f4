// apps/service/core.h: the seam at which the service builds its core, the coordinator. The
// factory gets what the start-up made and returns the core's bridge handler with the few
// operations the service itself calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"
#include "kavelune/bridge/handler.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/reply_gate.h"
#include "kavelune/config/config.h"
#include "kavelune/store/store.h"

namespace kavelune::service {

struct CoreInputs {
  config::Config config;
  std::optional<std::filesystem::path> system_data_dir;
  std::optional<std::filesystem::path> data_dir;  // the user data folder, else the system one
  std::shared_ptr<store::Store> store;            // null: no persistence
  std::shared_ptr<bridge::PushRegistry> push;
  std::shared_ptr<bridge::HostRenderRegistry> host_render;  // the whitelist of host-drawn lists
  std::shared_ptr<bridge::ReplyGate> reply_gate;  // the bridge's: hand-offs to the UI wait for a key's reply
};

struct Core {
  std::shared_ptr<bridge::Handler> handler;
  // Each may be empty when the core has no such operation.
  std::function<bool()> is_chinese_mode;
  std::function<std::string()> active_schema;
  std::function<bool()> reload_user_config;
  std::function<Result<nlohmann::json>(std::string_view method, const nlohmann::json& params)> dispatch_method;
  std::function<void(uint64_t token)> on_push_client_registered;
  // Writes what the core has pending (window positions, remembered modes) now.
  std::function<void()> flush_saves;
};

using CoreFactory = std::function<Result<Core>(CoreInputs inputs)>;

}  // namespace kavelune::service
