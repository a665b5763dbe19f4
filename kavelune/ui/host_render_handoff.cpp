#include "kavelune/ui/host_render_handoff.h"

#include <cmath>
#include <limits>

#include "kavelune/base/log.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetHostRenderHandoff = "kavelune_ui::manager";

int32_t saturate(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);  // truncation toward zero
}

}  // namespace

std::vector<bridge::HitRecord> host_hit_records(const std::vector<HitRegion>& regions) {
  std::vector<bridge::HitRecord> out;
  out.reserve(regions.size());
  for (const HitRegion& r : regions) {
    const int32_t id = r.id == view::kPagerPrevId ? -1 : r.id == view::kPagerNextId ? -2 : r.id;
    out.push_back({id, saturate(r.x), saturate(r.y), saturate(r.width), saturate(r.height)});
  }
  return out;
}

int32_t host_hover_value(int32_t hover) {
  if (hover == view::kPagerPrevId) return -2;
  if (hover == view::kPagerNextId) return -3;
  return hover;
}

bridge::HostRenderFrame host_frame_of(const CandidateFrame& frame, int32_t hover) {
  bridge::HostRenderFrame out;
  out.pixels = frame.pixels.pixels;
  out.records = host_hit_records(frame.regions);
  out.x = frame.x;
  out.y = frame.y;
  out.width = frame.width;
  out.height = frame.height;
  out.marked = host_hover_value(hover);
  out.flag = frame.shadow;
  return out;
}

bool try_host_render(bridge::HostRenderRegistry& registry, CandidateWindow& window, RowTooltip* tooltip) {
  const auto target = registry.active_host_render_target();
  if (!target) return false;
  auto frame = window.render_frame();
  if (!frame) {
    registry.hide_frame_for_kind(kHostFrameCandidate);
    registry.hide_frame_for_kind(kHostFrameTooltip);
    window.hide();
    if (tooltip) tooltip->hide();
    return true;
  }
  const auto [pid, conn] = *target;
  if (auto ok = registry.write_frame_for_kind(kHostFrameCandidate, pid, conn, host_frame_of(*frame, window.view().hover));
      !ok) {
    log::warn(kLogTargetHostRenderHandoff, "host render 写帧失败，回退本地窗口: {}", ok.error().message);
    return false;
  }
  window.hide_local_window();
  if (!tooltip) {
    registry.hide_frame_for_kind(kHostFrameTooltip);
    return true;
  }
  tooltip->hide_unless_held();
  auto placed = tooltip->render_for(window, {frame->x, frame->y});
  if (!placed) {
    registry.hide_frame_for_kind(kHostFrameTooltip);
    return true;
  }
  bridge::HostRenderFrame out;
  out.pixels = placed->frame.pixels.pixels;
  out.x = placed->origin.x - placed->frame.margins.left;
  out.y = placed->origin.y - placed->frame.margins.top;
  out.width = placed->frame.width;
  out.height = placed->frame.height;
  out.marked = -1;
  out.flag = placed->frame.shadow;
  if (auto ok = registry.write_frame_for_kind(kHostFrameTooltip, pid, conn, out); !ok) {
    log::warn(kLogTargetHostRenderHandoff, "host render 写 tooltip 帧失败: {}", ok.error().message);
    registry.hide_frame_for_kind(kHostFrameTooltip);
  }
  return true;
}

}  // namespace kavelune::ui
