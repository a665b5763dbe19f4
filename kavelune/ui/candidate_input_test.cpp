/*
 * Drives the handler through an offscreen window system with a manual clock and compares the
 * events that reach the receiving end of a channel. Messages use client coordinates, while
 * expected menu and drag positions are on the screen, so the window origin (100, 200) links the
 * two. The cases cover hit testing, buttons and wheel, a whole drag, the hover delay and a closed
 * channel.
 */
#include "kavelune/ui/candidate_input.h"

#include <gtest/gtest.h>

#include "kavelune/platform/offscreen_window_system.h"

namespace kavelune::ui {
namespace {

using platform::PointerKind;
using platform::PointerMessage;
using namespace std::chrono_literals;

// A shown 300 x 130 window at (100, 200) with three rows and both arrows, like a frame would
// leave it, and the events it sends.
struct Fixture {
  platform::OffscreenWindowSystem ws;
  std::shared_ptr<CandidateInteraction> state = std::make_shared<CandidateInteraction>();
  std::optional<Receiver<view::UiEvent>> events;
  std::unique_ptr<CandidateInputHandler> handler;

  Fixture() {
    // Time moves only through advance(), so the hover delay can be tested to the millisecond
    // without waiting.
    ws.use_manual_clock();
    auto [tx, rx] = make_channel<view::UiEvent>();
    events.emplace(std::move(rx));
    state->events = tx;
    state->window = *ws.create_window("KaveluneInputCandidate", 300, 130);
    ws.show_at(state->window, 100, 200, 300, 130);
    state->margins = {10, 10, 10, 10};
    // The rows share edges: y = 46 ends the first and begins the second, and the earlier one in
    // the list wins there. The third row ends at y = 106. The strip below it and the border around
    // the rows belong to no region, so a left press there starts a drag.
    state->regions = {{0, 18, 16, 200, 30}, {1, 18, 46, 200, 30}, {2, 18, 76, 200, 30},
                      {view::kPagerPrevId, 230, 16, 24, 30}, {view::kPagerNextId, 256, 16, 24, 30}};
    handler = std::make_unique<CandidateInputHandler>(ws, state);
    ws.set_pointer_handler(state->window, [h = handler.get()](const PointerMessage& m) { return h->handle(m); });
    // Must follow show_at and read the current cursor, as a real show would, so that the hover
    // state starts from a known resting place.
    state->reset_on_show(ws.cursor_pos());
  }
  // Delivers through the window system rather than calling the handler directly, so the cursor
  // position the handler queries matches the message. ASSERT_TRUE leaves only this helper on
  // failure; the calling test runs on.
  void send(PointerKind kind, int32_t x, int32_t y, int32_t wheel = 0) {
    ASSERT_TRUE(ws.deliver(state->window, {.kind = kind, .x = x, .y = y, .wheel_delta = wheel}));
  }
  // Empties the channel, so each check sees only the events sent since the previous call.
  std::vector<view::UiEvent> take() {
    std::vector<view::UiEvent> out;
    while (auto e = events->try_recv()) out.push_back(std::move(*e));
    return out;
  }
};

TEST(CandidateHitTest, FirstRegionWithTheClosedRectangle) {
  const std::vector<HitRegion> regions = {{7, 10, 10, 20, 10}, {8, 15, 15, 20, 20}};
  struct Case { float x, y; int32_t want; };
  // The regions overlap between 15 and 30 across and 15 and 20 down. (16, 16) lies in both and
  // goes to 7, the first listed; (30, 20) is the far corner of 7 and still counts, while (31, 20)
  // is past it and falls to 8.
  for (const Case& c : {Case{10, 10, 7}, Case{30, 20, 7}, Case{31, 20, 8}, Case{16, 16, 7}, Case{9.9f, 10, -1},
                        Case{35, 35, 8}, Case{35.1f, 35, -1}}) {
    EXPECT_EQ(hit_test(regions, c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

TEST(CandidateInput, ButtonsAndWheelBecomeEvents) {
  Fixture f;
  struct Case { const char* what; PointerKind kind; int32_t x, y, wheel; view::UiEvent want; };
  for (const Case& c : {
           Case{"first row", PointerKind::left_down, 20, 20, 0, view::event::CandidateClick{0}},
           Case{"third row, bottom edge", PointerKind::left_down, 100, 106, 0, view::event::CandidateClick{2}},
           Case{"previous arrow", PointerKind::left_down, 240, 20, 0, view::event::CandidatePage{-1}},
           Case{"next arrow", PointerKind::left_down, 270, 40, 0, view::event::CandidatePage{+1}},
           Case{"wheel toward the user", PointerKind::wheel, 0, 0, -120, view::event::CandidatePage{+1}},
           Case{"wheel away, any size", PointerKind::wheel, 0, 0, 360, view::event::CandidatePage{-1}},
           Case{"zero wheel", PointerKind::wheel, 0, 0, 0, view::event::CandidatePage{+1}},
           Case{"right on a row", PointerKind::right_down, 30, 50, 0, view::event::CandidateContextMenu{130, 250, 1}},
           Case{"right on an arrow", PointerKind::right_down, 260, 20, 0,
                view::event::CandidateContextMenu{360, 220, uint64_t(view::kPagerNextId)}},
           Case{"right outside", PointerKind::right_down, 5, 5, 0,
                view::event::ContextMenuRequested{105, 205, 105, 205, MenuPlacement::Below}},
       }) {
    // One fixture serves all the cases, so each must leave exactly one event and no drag behind
    // for the next. Menu positions are the client point plus (100, 200): (30, 50) becomes (130,
    // 250).
    f.send(c.kind, c.x, c.y, c.wheel);
    const auto got = f.take();
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0], c.want) << c.what;
  }
  EXPECT_FALSE(f.state->dragging);
}

TEST(CandidateInput, DraggingTheBackgroundMovesAndReportsTheContentOrigin) {
  Fixture f;
  f.send(PointerKind::set_cursor, 0, 0);
  EXPECT_EQ(f.ws.cursor_shape(), platform::CursorShape::arrow);
  f.send(PointerKind::left_down, 5, 120);  // below the rows: no region
  EXPECT_TRUE(f.state->dragging);
  EXPECT_EQ(f.ws.captured(), f.state->window);
  f.send(PointerKind::set_cursor, 0, 0);
  EXPECT_EQ(f.ws.cursor_shape(), platform::CursorShape::move);
  f.send(PointerKind::move, 55, 170);  // 50 right, 50 down
  EXPECT_EQ(f.ws.window_rect(f.state->window)->left, 150);
  EXPECT_EQ(f.ws.window_rect(f.state->window)->top, 250);
  // Dragged far off the bottom right: the content stays on the monitor, the shadow may not.
  f.send(PointerKind::move, 5000 - 150, 5000 - 250);
  // The content is 280 x 110 inside margins of 10. Its left edge stops at 1920 - 280 = 1640 and
  // the window's 10 before that, at 1630; the same sum gives 1080 - 110 - 10 = 960 for the top.
  EXPECT_EQ(f.ws.window_rect(f.state->window)->left, 1920 - 290);
  EXPECT_EQ(f.ws.window_rect(f.state->window)->top, 1080 - 120);
  EXPECT_TRUE(f.take().empty()) << "moves during a drag report nothing";
  f.send(PointerKind::left_up, 0, 0);
  EXPECT_FALSE(f.state->dragging);
  EXPECT_EQ(f.ws.captured(), 0u);
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateWindowMoved{1920 - 290 + 10, 1080 - 120 + 10}}));
  EXPECT_TRUE(f.state->dragged);
  EXPECT_EQ(f.state->dragged_pos, (ScreenPoint{1920 - 290, 1080 - 120}));
  f.send(PointerKind::left_up, 0, 0);
  EXPECT_TRUE(f.take().empty()) << "a release without a drag does nothing";
  // Hiding forgets the dragged place, so a window shown later is not tied to it.
  f.state->reset_on_hide(f.ws.cursor_pos());
  EXPECT_FALSE(f.state->dragged);
}

TEST(CandidateInput, HoverWaitsForTheDelayThenReportsEachChange) {
  Fixture f;
  // Without any move there is no deadline, so polling has nothing to report.
  f.handler->poll_hover();
  EXPECT_TRUE(f.take().empty());
  // A move where the cursor already rests (the window appeared under it) is not a movement.
  f.ws.set_cursor_pos(ScreenPoint{130, 230});
  f.state->reset_on_show(f.ws.cursor_pos());
  f.send(PointerKind::move, 30, 30);
  EXPECT_FALSE(f.state->hover_deadline);
  // One pixel away from the resting point is enough to start the delay.
  f.send(PointerKind::move, 31, 30);
  ASSERT_TRUE(f.state->hover_deadline);
  f.ws.advance(59ms);
  f.handler->poll_hover();
  EXPECT_TRUE(f.take().empty());
  // 59 + 1 ms equals the default delay of 60 exactly, which already fires.
  f.ws.advance(1ms);
  f.handler->poll_hover();
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateHover{0}}));
  // Hover is active from here on, so changes are reported without polling. The move within row 0
  // adds no event, and leaving all regions is reported as -1.
  f.send(PointerKind::move, 40, 31);  // same row
  f.send(PointerKind::move, 40, 60);  // next row: at once
  f.send(PointerKind::move, 240, 20);
  f.send(PointerKind::move, 5, 5);  // off every region
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateHover{1}, view::event::CandidateHover{view::kPagerPrevId},
                                            view::event::CandidateHover{-1}}));
  // After a reset the delay applies again; a negative delay counts as none.
  f.state->reset_on_show(f.ws.cursor_pos());
  f.state->set_hover_delay(-5);
  f.send(PointerKind::move, 20, 80);
  // With a delay of 0 the deadline is the time of the move itself, so the poll fires without
  // advancing the clock. The move and the poll are both still needed.
  f.handler->poll_hover();
  EXPECT_EQ(f.take(), (std::vector<view::UiEvent>{view::event::CandidateHover{2}}));
}

TEST(CandidateInput, EventsToAGoneCoordinatorAreDropped) {
  Fixture f;
  // Destroys the receiver while the state keeps its sender, so the events are dropped inside the
  // channel and not by the check for an unset sender.
  f.events.reset();
  f.send(PointerKind::left_down, 20, 20);
  f.send(PointerKind::wheel, 0, 0, 120);
  EXPECT_FALSE(f.state->dragging);
}

}  // namespace
}  // namespace kavelune::ui
