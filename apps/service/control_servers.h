// apps/service/control_servers.h: what the settings pipes (the control and the events server)
// need of the running service, and the seam through which the service starts them. The servers
// themselves belong to the settings-pipe module, which fills `ControlServers`.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::service {

// The events-pipe writers: a published event goes to every connected events client.
class EventsHub {
 public:
  virtual ~EventsHub() = default;
  virtual void publish(std::string_view event, const nlohmann::json& data) = 0;
};

struct FontFamily {
  std::string family;
  std::string display_name;
  friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

// What the control server calls, in this order.
class RpcHost {
 public:
  virtual ~RpcHost() = default;
  virtual bool is_chinese_mode() = 0;
  virtual std::string active_schema() = 0;
  virtual bool reload_config() = 0;  // true: some change needs a restart
  virtual Result<nlohmann::json> dispatch(std::string_view method, const nlohmann::json& params) = 0;
  virtual std::vector<FontFamily> list_font_families() = 0;
};

struct ControlServerState {
  std::shared_ptr<const nlohmann::json> capabilities;
  std::shared_ptr<RpcHost> host;
  std::string variant;  // "release" or "dev"
  std::shared_ptr<EventsHub> events;
};

// Each start returns once its server thread runs, or the system error when it cannot.
struct ControlServers {
  std::function<std::shared_ptr<EventsHub>()> make_events_hub;
  std::function<Result<void>(const std::string& pipe_name, std::shared_ptr<const ControlServerState> state)>
      start_control_server;
  std::function<Result<void>(const std::string& pipe_name, std::shared_ptr<EventsHub> events)> start_events_server;

  bool available() const { return make_events_hub && start_control_server && start_events_server; }
};

}  // namespace kavelune::service
