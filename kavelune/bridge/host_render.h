// kavelune/bridge/host_render.h: host rendering for whitelisted applications: one 4 MiB section
// per frame kind shared by all clients, one auto-reset event per kind and connection, and the
// choice of the connection a frame is meant for.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/bridge/host_render_setup.h"
#include "kavelune/bridge/security.h"
#include "kavelune/bridge/shared_render_frame.h"
#include "kavelune/platform/named_event.h"

namespace kavelune::bridge {

inline constexpr uint32_t kFrameKinds = 3;  // candidate window, tooltip, status tip

std::string host_render_section_name(uint32_t kind, std::string_view variant_suffix);
std::string host_render_event_name(uint32_t kind, uint32_t conn_id, std::string_view variant_suffix);

// The program path of a process; the platform's by default, a fake in tests.
using ImagePathQuery = std::function<Result<std::string>(uint32_t pid)>;

class HostRenderRegistry final : public HostRenderSetup {
 public:
  HostRenderRegistry(std::string variant_suffix, std::vector<std::string> whitelist, ImagePathQuery query = {});

  void set_whitelist(std::vector<std::string> whitelist);
  bool is_process_whitelisted(uint32_t pid);

  void mark_active_client(uint32_t conn_id, uint32_t pid) override;
  Result<std::vector<HostRenderRecord>> setup(uint32_t conn_id, uint32_t pid) override;

  // (pid, connection id) of the active connection when it has set up.
  std::optional<std::pair<uint32_t, uint32_t>> active_host_render_target();
  Result<void> write_frame_for_kind(uint32_t kind, uint32_t pid, uint32_t conn_id, const HostRenderFrame& frame);
  void hide_frame_for_kind(uint32_t kind);
  void cleanup_client(uint32_t conn_id);

  // For tests and diagnostics: the writer's seq of a kind's section (0 before it exists).
  uint32_t section_seq(uint32_t kind);

 private:
  struct Event {
    std::string name;
    platform::NamedEvent event;
  };
  using Events = std::vector<std::shared_ptr<Event>>;
  struct Connection {
    std::map<uint32_t, std::shared_ptr<Event>> events;
    uint64_t seq = 0;
    uint32_t pid = 0;
  };

  Result<SharedMemory*> section_locked(uint32_t kind);
  Events events_of_pid_locked(uint32_t kind, uint32_t pid);

  const std::string suffix_;
  ImagePathQuery query_;
  std::mutex mutex_;
  std::vector<std::string> whitelist_;
  std::map<uint32_t, SharedMemory> frames_;
  std::map<uint32_t, Connection> connections_;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> targets_;  // kind -> (pid, conn_id)
  uint64_t setup_counter_ = 0;
  std::optional<std::pair<uint32_t, uint32_t>> active_;  // (conn_id, pid)
};

}  // namespace kavelune::bridge
