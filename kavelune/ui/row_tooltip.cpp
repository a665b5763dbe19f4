/*
 * Shows a detail bubble next to the hovered candidate row and keeps it in step with the candidate
 * window. follow() reads the window's screen position, lets render_for() turn the hovered row into
 * a drawn and placed frame, then shows that frame or hides the bubble. Pointer messages on the
 * bubble arrive in handle(), which shares one TooltipInteraction with the hiding methods: hold
 * stops hide_unless_held() and the hide on leave, but not a direct hide().
 */
#include "kavelune/ui/row_tooltip.h"

#include "kavelune/base/log.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetRowTooltip = "kavelune_ui::tooltip";

}  // namespace

Result<std::unique_ptr<RowTooltip>> RowTooltip::create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                       std::optional<Sender<view::UiEvent>> events, StageWriter stage,
                                                       float scale) {
  auto tip = TipWindow::create(ws, TipKind::tooltip, 120, 40, std::move(engine), scale, std::move(stage));
  if (!tip) return fail(tip.error());
  return std::unique_ptr<RowTooltip>(new RowTooltip(std::move(*tip), std::move(events)));
}

RowTooltip::RowTooltip(TipWindow tip, std::optional<Sender<view::UiEvent>> events)
    : tip_(std::move(tip)), state_(std::make_shared<TooltipInteraction>()) {
  state_->events = std::move(events);
  // The handler captures this, so the object must keep its address: create() builds it on the
  // heap, and the destructor clears the handler before tip_ is destroyed.
  tip_.ws().set_pointer_handler(tip_.window().id(), [this](const platform::PointerMessage& m) { return handle(m); });
}

RowTooltip::~RowTooltip() { tip_.ws().set_pointer_handler(tip_.window().id(), {}); }

std::optional<PlacedTooltip> RowTooltip::render_for(CandidateWindow& candidates, ScreenPoint window) {
  const CandidateView& view = candidates.view();
  const int32_t hover = view.hover;
  if (hover < 0 || hover >= view::kPagerPrevId || size_t(hover) >= view.rows.size()) return std::nullopt;
  const std::string& text = view.rows[size_t(hover)].tooltip;
  if (text.empty()) return std::nullopt;
  const auto& regions = candidates.interaction().regions;
  auto row = std::find_if(regions.begin(), regions.end(), [&](const HitRegion& r) { return r.id == hover; });
  if (row == regions.end()) return std::nullopt;
  const bool vertical = candidates.settings().vertical;
  // Regions are relative to the window. With the window at (100, 200) and a row at x 8, y 30, 150
  // wide and 24 high, the point is (258, 230) for a vertical list and (108, 254) otherwise.
  const ScreenPoint point = vertical ? ScreenPoint{window.x + int32_t(row->x + row->width), window.y + int32_t(row->y)}
                                     : ScreenPoint{window.x + int32_t(row->x), window.y + int32_t(row->y + row->height)};
  // Must precede render(): the placement below uses the size of the frame drawn at this scale.
  tip_.set_scale_for_point(point);
  PlacedTooltip out;
  out.frame = tip_.render(text);
  out.text = text;
  out.origin = place_row_tooltip(tip_.ws().monitor_near(point), vertical, window, row->x, row->y, row->width,
                                 row->height, out.frame.content_width, out.frame.content_height);
  return out;
}

void RowTooltip::follow(CandidateWindow& candidates) {
  const auto rect = tip_.ws().window_rect(candidates.window_id());
  auto placed = rect ? render_for(candidates, {rect->left, rect->top}) : std::nullopt;
  if (!placed) {
    hide_unless_held();
    return;
  }
  if (auto ok = tip_.show(placed->frame, placed->text, placed->origin); !ok) {
    log::warn(kLogTargetRowTooltip, "Tooltip update failed: {}", ok.error().message);
  }
  state_->shown = true;
}

void RowTooltip::hide_unless_held() {
  if (state_->hold) return;
  hide();
}

void RowTooltip::hide() {
  if (state_->shown) tip_.window().hide();
  state_->shown = false;
}

void RowTooltip::set_hold(bool hold) {
  state_->hold = hold;
  // If the pointer is still over the bubble it stays, and the next leave message hides it because
  // hold is now false.
  if (!hold && !state_->hover && state_->shown) hide();
}

bool RowTooltip::handle(const platform::PointerMessage& m) {
  platform::WindowSystem& ws = tip_.ws();
  TooltipInteraction& s = *state_;
  switch (m.kind) {
    case platform::PointerKind::move:
      s.hover = true;
      // Leave tracking is requested once per entry; the leave message clears the flag so that the
      // next move requests it again.
      if (!s.tracking) {
        s.tracking = true;
        ws.track_leave(tip_.window().id());
      }
      return true;
    case platform::PointerKind::right_down: {
      // Set before the event goes out, so a leave message that follows cannot hide the bubble; it
      // lasts until set_hold(false).
      s.hold = true;
      const ScreenPoint cursor = ws.cursor_pos().value_or(ScreenPoint{});
      if (s.events) s.events->send(view::event::TooltipContextMenu{cursor.x, cursor.y});
      return true;
    }
    case platform::PointerKind::leave:
      s.hover = false;
      s.tracking = false;
      if (!s.hold) hide();
      return true;
    default: return false;
  }
}

}  // namespace kavelune::ui
