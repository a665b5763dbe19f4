#include "kavelune/bridge/host_render.h"

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/platform/process.h"

namespace kavelune::bridge {
namespace {

constexpr std::string_view kTargetHostRender = "kavelune::bridge::host_render";

std::string_view kind_part(uint32_t kind) {
  switch (kind) {
    case 1: return "_TIP";
    case 2: return "_STS";
    default: return "";
  }
}

std::string_view last_component(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string host_render_section_name(uint32_t kind, std::string_view variant_suffix) {
  return fmt::format("Local\\KaveluneInput_SHM{}{}", kind_part(kind), variant_suffix);
}

std::string host_render_event_name(uint32_t kind, uint32_t conn_id, std::string_view variant_suffix) {
  return fmt::format("Local\\KaveluneInput_EVT{}_C{}{}", kind_part(kind), conn_id, variant_suffix);
}

HostRenderRegistry::HostRenderRegistry(std::string variant_suffix, std::vector<std::string> whitelist,
                                       ImagePathQuery query)
    : suffix_(std::move(variant_suffix)),
      query_(query ? std::move(query) : ImagePathQuery(&platform::process_image_path)),
      whitelist_(std::move(whitelist)) {}

void HostRenderRegistry::set_whitelist(std::vector<std::string> whitelist) {
  std::lock_guard lock(mutex_);
  whitelist_ = std::move(whitelist);
}

bool HostRenderRegistry::is_process_whitelisted(uint32_t pid) {
  std::vector<std::string> patterns;
  {
    std::lock_guard lock(mutex_);
    patterns = whitelist_;
  }
  const Result<std::string> path = query_(pid);
  const std::string_view name = path ? last_component(*path) : std::string_view();
  if (name.empty()) {
    log::warn(kTargetHostRender, "is_process_whitelisted: 无法查询进程名 pid={}", pid);
    return false;
  }
  for (const std::string& pattern : patterns) {
    if (process_name_matches(pattern, name)) return true;
  }
  return false;
}

void HostRenderRegistry::mark_active_client(uint32_t conn_id, uint32_t pid) {
  std::lock_guard lock(mutex_);
  active_ = std::pair(conn_id, pid);
}

Result<SharedMemory*> HostRenderRegistry::section_locked(uint32_t kind) {
  if (auto it = frames_.find(kind); it != frames_.end()) return &it->second;
  auto made = create_shared_memory(host_render_section_name(kind, suffix_), kHostRenderSectionSize);
  if (!made) return fail("create SHM kind={}: {}", kind, made.error().message);
  return &frames_.emplace(kind, std::move(*made)).first->second;
}

HostRenderRegistry::Events HostRenderRegistry::events_of_pid_locked(uint32_t kind, uint32_t pid) {
  Events out;
  for (const auto& [id, connection] : connections_) {
    if (connection.pid != pid) continue;
    if (auto it = connection.events.find(kind); it != connection.events.end()) out.push_back(it->second);
  }
  return out;
}

Result<std::vector<HostRenderRecord>> HostRenderRegistry::setup(uint32_t conn_id, uint32_t pid) {
  if (conn_id == 0) return fail("setup: conn_id 必须 >= 1（0 保留为广播 target）");
  if (!is_process_whitelisted(pid)) return fail("setup: pid={} 不在 host-render 白名单中", pid);
  std::lock_guard lock(mutex_);
  const uint64_t seq = ++setup_counter_;
  connections_.erase(conn_id);
  Connection connection{.seq = seq, .pid = pid};
  std::vector<HostRenderRecord> records;
  for (uint32_t kind = 0; kind < kFrameKinds; ++kind) {
    auto section = section_locked(kind);
    if (!section) return fail(section.error());
    std::string event_name = host_render_event_name(kind, conn_id, suffix_);
    const auto descriptor = pipe_security_descriptor();
    auto event = platform::create_named_event(event_name, descriptor ? &*descriptor : nullptr);
    if (!event) return fail("create Event kind={} conn_id={}: {}", kind, conn_id, event.error().message);
    records.push_back({kind, kHostRenderSectionSize, (*section)->name(), event_name});
    connection.events.emplace(kind, std::make_shared<Event>(Event{std::move(event_name), std::move(*event)}));
  }
  connections_.emplace(conn_id, std::move(connection));
  log::info(kTargetHostRender, "host_render setup: conn_id={} pid={} seq={}", conn_id, pid, seq);
  return records;
}

std::optional<std::pair<uint32_t, uint32_t>> HostRenderRegistry::active_host_render_target() {
  std::lock_guard lock(mutex_);
  if (!active_ || !connections_.contains(active_->first)) return std::nullopt;
  return std::pair(active_->second, active_->first);
}

Result<void> HostRenderRegistry::write_frame_for_kind(uint32_t kind, uint32_t pid, uint32_t conn_id,
                                                      const HostRenderFrame& frame) {
  Events to_signal;
  {
    std::lock_guard lock(mutex_);
    auto section = section_locked(kind);
    if (!section) return fail(section.error());
    if (frame_size(frame) > (*section)->size()) return fail("write_frame_for_kind: 帧过大 kind={}", kind);
    write_frame_into(**section, frame, conn_id);
    targets_[kind] = std::pair(pid, conn_id);
    to_signal = events_of_pid_locked(kind, pid);
  }
  for (const auto& event : to_signal) event->event.signal();
  return {};
}

void HostRenderRegistry::hide_frame_for_kind(uint32_t kind) {
  Events to_signal;
  {
    std::lock_guard lock(mutex_);
    const auto target = targets_.find(kind);
    if (target == targets_.end()) return;
    const uint32_t pid = target->second.first;
    targets_.erase(target);
    if (auto it = frames_.find(kind); it != frames_.end()) encode_hidden_into(it->second);
    to_signal = events_of_pid_locked(kind, pid);
  }
  for (const auto& event : to_signal) event->event.signal();
}

void HostRenderRegistry::cleanup_client(uint32_t conn_id) {
  uint64_t expected = 0;
  std::vector<uint32_t> kinds;
  {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(conn_id);
    if (it == connections_.end()) return;
    expected = it->second.seq;
    for (const auto& [kind, target] : targets_) {
      if (target.second == conn_id) kinds.push_back(kind);
    }
  }
  for (uint32_t kind : kinds) {
    Events to_signal;
    {
      std::lock_guard lock(mutex_);
      const auto target = targets_.find(kind);
      if (target == targets_.end() || target->second.second != conn_id) continue;
      const uint32_t pid = target->second.first;
      targets_.erase(target);
      if (auto it = frames_.find(kind); it != frames_.end()) encode_hidden_into(it->second);
      to_signal = events_of_pid_locked(kind, pid);
    }
    for (const auto& event : to_signal) event->event.signal();
  }
  std::lock_guard lock(mutex_);
  const auto it = connections_.find(conn_id);
  if (it == connections_.end()) return;
  if (it->second.seq != expected) {
    log::info(kTargetHostRender, "cleanup_client: seq 不匹配跳过 conn_id={} expected={} actual={}", conn_id, expected,
              it->second.seq);
    return;
  }
  connections_.erase(it);
  log::info(kTargetHostRender, "cleanup_client: 已清理 conn_id={}", conn_id);
}

uint32_t HostRenderRegistry::section_seq(uint32_t kind) {
  std::lock_guard lock(mutex_);
  const auto it = frames_.find(kind);
  return it == frames_.end() ? 0 : it->second.seq;
}

}  // namespace kavelune::bridge
