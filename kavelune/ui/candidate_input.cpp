/*
 * Turns pointer messages into UI events and window moves, with the shared CandidateInteraction as
 * its memory between messages. Hover takes two steps: handle() records the region under the
 * pointer and sets a deadline, then poll_hover() sends the first report once that deadline is
 * reached. Later changes go out straight from handle(). A drag runs from left_down to left_up, and
 * moves in between shift the window instead of updating the hover.
 */
#include "kavelune/ui/candidate_input.h"

namespace kavelune::ui {

using platform::PointerKind;

int32_t hit_test(const std::vector<HitRegion>& regions, float x, float y) {
  for (const HitRegion& r : regions) {
    if (x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height) return r.id;
  }
  return -1;
}

void CandidateInteraction::send(view::UiEvent event) const {
  if (events) events->send(std::move(event));  // a coordinator that is gone is ignored
}

// Storing the present cursor as last_cursor is what silences a move repeated at the same spot. The
// drag result is left alone here; only reset_on_hide forgets it.
void CandidateInteraction::reset_on_show(std::optional<ScreenPoint> cursor) {
  last_hover_sent = -1;
  current_hit = -1;
  hover_active = false;
  hover_deadline.reset();
  last_cursor = cursor.value_or(ScreenPoint{0, 0});
}

void CandidateInteraction::reset_on_hide(std::optional<ScreenPoint> cursor) {
  reset_on_show(cursor);
  dragged = false;
  dragging = false;
}

bool CandidateInputHandler::handle(const platform::PointerMessage& m) {
  CandidateInteraction& s = *state_;
  const float x = float(m.x), y = float(m.y);
  switch (m.kind) {
    case PointerKind::set_cursor:
      ws_.set_cursor(s.dragging ? platform::CursorShape::move : platform::CursorShape::arrow);
      return true;

    case PointerKind::move: {
      // Screen position, unlike the client coordinates in m, does not change when the window
      // itself moves, so both the drag and the resting test rely on it.
      const ScreenPoint cursor = ws_.cursor_pos().value_or(ScreenPoint{0, 0});
      if (s.dragging) {
        // Keeps the grab point under the pointer: window (100, 200) grabbed at (105, 320) gives
        // the offset (-5, -120), so a cursor at (155, 370) puts the window at (150, 250).
        const ScreenPoint pos{cursor.x + (s.drag_start_window.x - s.drag_start_cursor.x),
                              cursor.y + (s.drag_start_window.y - s.drag_start_cursor.y)};
        const auto rect = ws_.window_rect(s.window).value_or(platform::ScreenRect{});
        const ScreenPoint clamped = clamp_window_on_screen(ws_, pos, rect.width(), rect.height(), s.margins);
        s.dragged = true;
        s.dragged_pos = clamped;
        ws_.move(s.window, clamped.x, clamped.y);
        return true;
      }
      // Windows repeats moves under a resting pointer when a window repaints or moves under it.
      if (cursor == s.last_cursor) return true;
      s.last_cursor = cursor;
      s.current_hit = hit_test(s.regions, x, y);
      if (s.hover_active) {
        if (s.current_hit != s.last_hover_sent) {
          s.last_hover_sent = s.current_hit;
          s.send(view::event::CandidateHover{s.current_hit});
        }
      } else if (!s.hover_deadline) {
        s.hover_deadline = ws_.now() + std::chrono::milliseconds(s.hover_delay_ms);
      }
      return true;
    }

    case PointerKind::left_down: {
      const int32_t id = hit_test(s.regions, x, y);
      // The arrows are tested before the general id check, which would otherwise report them as
      // candidate clicks.
      if (id == view::kPagerPrevId) {
        s.send(view::event::CandidatePage{-1});
      } else if (id == view::kPagerNextId) {
        s.send(view::event::CandidatePage{+1});
      } else if (id >= 0) {
        s.send(view::event::CandidateClick{uint64_t(id)});
      } else {
        const ScreenPoint cursor = ws_.cursor_pos().value_or(ScreenPoint{0, 0});
        s.drag_start_cursor = cursor;
        const auto rect = ws_.window_rect(s.window);
        s.drag_start_window = rect ? ScreenPoint{rect->left, rect->top} : cursor;
        s.dragging = true;
        ws_.capture_pointer(s.window);
      }
      return true;
    }

    case PointerKind::left_up:
      if (s.dragging) {
        s.dragging = false;
        ws_.release_pointer();
        // Reads the window's real place, clamping included. The event carries the content origin,
        // while dragged_pos keeps the window corner with its shadow margin.
        if (auto rect = ws_.window_rect(s.window)) {
          s.dragged = true;
          s.dragged_pos = {rect->left, rect->top};
          s.send(view::event::CandidateWindowMoved{rect->left + s.margins.left, rect->top + s.margins.top});
        }
      }
      return true;

    case PointerKind::right_down: {
      const int32_t id = hit_test(s.regions, x, y);
      const ScreenPoint cursor = ws_.cursor_pos().value_or(ScreenPoint{0, 0});
      if (id >= 0) {
        s.send(view::event::CandidateContextMenu{cursor.x, cursor.y, uint64_t(id)});
      } else {
        s.send(view::event::ContextMenuRequested{cursor.x, cursor.y, cursor.x, cursor.y, MenuPlacement::Below});
      }
      return true;
    }

    case PointerKind::wheel:
      // One page per message, whatever the delta: toward the user is the next page.
      s.send(view::event::CandidatePage{m.wheel_delta <= 0 ? +1 : -1});
      return true;

    case PointerKind::leave:
      // The candidate window does not ask for leave messages; the hover ends with the next move.
      return true;
  }
  return false;
}

void CandidateInputHandler::poll_hover() {
  CandidateInteraction& s = *state_;
  // The deadline itself counts as reached. A pointer over no region activates hover silently,
  // since -1 equals the reset value of last_hover_sent.
  if (s.hover_active || !s.hover_deadline || ws_.now() < *s.hover_deadline) return;
  s.hover_active = true;
  s.hover_deadline.reset();
  if (s.current_hit != s.last_hover_sent) {
    s.last_hover_sent = s.current_hit;
    s.send(view::event::CandidateHover{s.current_hit});
  }
}

}  // namespace kavelune::ui
