// kavelune/ui/host_render_handoff.h: candidate frames for applications that draw them
// themselves. The frame is painted exactly as for the local window and written to the shared
// section of the active connection; the local window is hidden then. Any failure shows the
// local window instead.
#pragma once

#include <vector>

#include "kavelune/bridge/host_render.h"
#include "kavelune/ui/candidate_window.h"
#include "kavelune/ui/row_tooltip.h"

namespace kavelune::ui {

// Frame kinds of the host-render sections.
inline constexpr uint32_t kHostFrameCandidate = 0;
inline constexpr uint32_t kHostFrameTooltip = 1;
inline constexpr uint32_t kHostFrameStatus = 2;

// Hit rectangles relative to the frame, truncated and saturated to 32 bits (NaN as 0); the
// arrows as -1 (previous) and -2 (next).
std::vector<bridge::HitRecord> host_hit_records(const std::vector<HitRegion>& regions);
// The frame's hover value: rows as they are, -2 and -3 for the arrows (-1 means none).
int32_t host_hover_value(int32_t hover);
// The frame description of a painted candidate frame with that hover.
bridge::HostRenderFrame host_frame_of(const CandidateFrame& frame, int32_t hover);

// Offers the candidate window's current view to the host. True: the frame (or a hidden one,
// when there is nothing to show) went out and the local window is hidden. False: nothing was
// done and the caller presents the local window. The row tooltip of the frame goes out beside
// it (or a hidden one when the hover has none).
bool try_host_render(bridge::HostRenderRegistry& registry, CandidateWindow& window, RowTooltip* tooltip = nullptr);

}  // namespace kavelune::ui
