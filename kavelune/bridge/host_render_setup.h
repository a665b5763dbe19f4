// kavelune/bridge/host_render_setup.h: what the command dispatcher needs of host rendering.
// The registry that owns the shared sections and events implements it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::bridge {

inline constexpr uint32_t kHostRenderSectionSize = 4194304;

// One frame kind's objects as the client is told about them in the setup reply.
struct HostRenderRecord {
  uint32_t kind = 0;  // 0 candidate window, 1 tooltip, 2 status tip
  uint32_t size = kHostRenderSectionSize;
  std::string shm_name;
  std::string event_name;
  friend bool operator==(const HostRenderRecord&, const HostRenderRecord&) = default;
};

class HostRenderSetup {
 public:
  virtual ~HostRenderSetup() = default;

  // The connection that last sent a key, focus or focus-process message.
  virtual void mark_active_client(uint32_t conn_id, uint32_t pid) = 0;

  // Sets the connection up for host rendering: one record per frame kind, in kind order.
  // The error is the refusal's reason (connection 0, a process not on the whitelist, an
  // object that cannot be created).
  virtual Result<std::vector<HostRenderRecord>> setup(uint32_t conn_id, uint32_t pid) = 0;
};

}  // namespace kavelune::bridge
