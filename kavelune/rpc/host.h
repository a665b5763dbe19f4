// kavelune/rpc/host.h: what the settings pipes need of the running service, and the state the
// control and events servers share.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelune/base/result.h"

namespace kavelune::rpc {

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

// What the control methods call of the service. Every operation may run on several connection
// threads at once.
class RpcHost {
 public:
  virtual ~RpcHost() = default;
  virtual bool is_chinese_mode() = 0;
  virtual std::string active_schema() = 0;
  virtual bool reload_config() = 0;  // true: the configuration could not be loaded and stays as it was
  virtual Result<nlohmann::json> dispatch(std::string_view method, const nlohmann::json& params) = 0;
  virtual std::vector<FontFamily> list_font_families() = 0;
};

// Built once by the service start; never changes afterwards.
struct ControlServerState {
  std::shared_ptr<const nlohmann::json> capabilities;
  std::shared_ptr<RpcHost> host;
  std::string variant;  // "release" or "dev"
  std::shared_ptr<EventsHub> events;
};

}  // namespace kavelune::rpc
