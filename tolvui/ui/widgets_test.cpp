// Elements moved into the arena, and the widgets' measure, paint and events with fixed-metric
// text and a recording canvas.
#include <gtest/gtest.h>

#include "tolvui/core/layout.h"
#include "tolvui/frame.h"
#include "tolvui/tolvui_testing.h"
#include "tolvui/ui/button.h"
#include "tolvui/ui/containers.h"
#include "tolvui/ui/widgets.h"

namespace tolvui {
namespace {

using testing::RecordingCanvas;

// A frame whose clock the test sets; no frame is left running afterwards.
struct Frame {
  explicit Frame(uint64_t now) {
    frame_context() = FrameContext{};
    frame_context().now_ms = now;
  }
  ~Frame() { frame_context() = FrameContext{}; }
};

struct Events {
  NodeTree tree;
  NodeId id{};
  IntRect box{0, 0, 100, 40};
  EventOutcome deliver(const Event& e) {
    EventContext ctx{tree, id, box, {}};
    tree.node(id)->widget->event(ctx, e);
    return ctx.outcome;
  }
  Widget& widget() { return *tree.node(id)->widget; }
};

Events place(Element e) {
  Events ev;
  ev.id = std::move(e).into_node(ev.tree);
  ev.tree.root = ev.id;
  return ev;
}

TEST(IntoNode, FlexWeightsClickAndClosables) {
  auto open = Signal<bool>::make(false);
  int clicks = 0;
  Element col = column();
  col.push(plain().with_flex(1));
  col.push(plain().with_flex(2));
  col.push(Button::make("go").click([&](EventContext&) { ++clicks; }));
  col.push(DragArea::make(open, plain()));
  col.push(DragArea::make(open, plain()));
  Element st = stack();
  st.push(plain().with_flex(1));
  NodeTree tree;
  const NodeId c = std::move(col).into_node(tree);
  const NodeId s = std::move(st).into_node(tree);
  const Node& cn = *tree.node(c);
  EXPECT_EQ(tree.node(cn.children[0])->height, Length::flex(1));
  EXPECT_EQ(tree.node(cn.children[1])->height, Length::flex(2));
  EXPECT_EQ(tree.node(tree.node(s)->children[0])->height, Length::automatic());
  EXPECT_EQ(tree.closables.size(), 1u);  // the same signal twice registers once
  EXPECT_EQ(tree.update_nodes.size(), 2u);
  auto* button = dynamic_cast<Button*>(tree.node(cn.children[2])->widget.get());
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->has_click());
  EXPECT_EQ(tree.node(cn.children[2])->parent, c);
}

TEST(IntoNode, FreedSlotsAreReusedLastFreedFirst) {
  NodeTree tree;
  const NodeId a = plain().into_node(tree);
  const NodeId b = plain().into_node(tree);
  tree.remove(a);
  tree.remove(b);
  Element col = column();
  col.push(plain());
  const NodeId parent = std::move(col).into_node(tree);
  EXPECT_EQ(parent, (NodeId{b.index, 1}));
  EXPECT_EQ(tree.node(parent)->children[0], (NodeId{a.index, 1}));
}

TEST(Style, TextColourBorderAndShadow) {
  const UiTheme t;
  StyleBlock s;
  EXPECT_EQ(text_colour_of(s, t), t.text_primary);
  s.text_colour_role = kNoRole;
  s.text_colour = hex(0xFF0000);
  EXPECT_EQ(text_colour_of(s, t), hex(0xFF0000));
  s.text_colour_signal = Signal<uint8_t>::make(role::kError);
  EXPECT_EQ(text_colour_of(s, t), t.error);
  EXPECT_EQ(shadow_margin(Shadow{0, 2, 8, 1, rgba(0, 0, 0, 0)}, false), 0);  // alpha 0: not painted
  EXPECT_EQ(shadow_margin(Shadow{0, 2.5f, 8, 1, rgba(0, 0, 0, 40)}, false), 12);
  EXPECT_EQ(shadow_margin(Shadow{0, 0, 0, 0, rgba(0, 0, 0, 40)}, true), 3);
}

TEST(Button, Measure) {
  auto text = testing::fixed_text();
  StyleBlock style;
  Button b(TextSource{"ABCDEF", std::nullopt});  // 60 x 20
  EXPECT_EQ(b.measure(500, 500, style, *text), (TextExtent{92, 38}));
  b.set_size(0);
  EXPECT_EQ(b.measure(500, 500, style, *text), (TextExtent{80, 30}));
  b.set_size(1);
  b.set_icon(std::make_shared<const Image>(*Image::from_rgba(DecodedImage{std::vector<uint8_t>(4, 255), 1, 1})));
  EXPECT_EQ(b.measure(500, 500, style, *text), (TextExtent{118, 38}));
}

TEST(Button, PressDragOutAndReleaseDoesNotClick) {
  int clicks = 0;
  Events ev = place(Button::make("go").click([&](EventContext&) { ++clicks; }));
  auto& b = dynamic_cast<Button&>(ev.widget());
  EXPECT_EQ(ev.deliver(Event::pointer(Event::Kind::Press, 10, 10)).capture, EventOutcome::Capture::Take);
  ev.deliver(Event::pointer(Event::Kind::Leave, 150, 10));
  EXPECT_EQ(b.pointer_state(), Button::kPressed);  // captured: stays pressed
  EXPECT_EQ(ev.deliver(Event::pointer(Event::Kind::Release, 150, 10)).capture, EventOutcome::Capture::Release);
  EXPECT_EQ(b.pointer_state(), Button::kIdle);
  EXPECT_EQ(clicks, 0);
  ev.deliver(Event::pointer(Event::Kind::Press, 10, 10));
  ev.deliver(Event::pointer(Event::Kind::Release, 99, 39));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(b.pointer_state(), Button::kHover);
  ev.deliver(Event::pointer(Event::Kind::Release, 50, 20));  // no press before it
  EXPECT_EQ(clicks, 1);
  ev.deliver(Event::key_press(Key::Enter));
  Event ctrl_space = Event::key_press(Key::Space);
  ctrl_space.key.ctrl = true;
  EventContext ctx{ev.tree, ev.id, ev.box, {}};
  EXPECT_FALSE(b.event(ctx, ctrl_space));
  EXPECT_EQ(clicks, 2);
}

TEST(Button, FirstPaintShowsItsColourAndHoverFades) {
  auto text = testing::fixed_text();
  RecordingCanvas canvas(*text);
  Events ev = place(Button::make("go"));
  auto& b = dynamic_cast<Button&>(ev.widget());
  const UiTheme t;
  const PaintArgs args{{0, 0, 100, 40}, {0, 0, 100, 40}, false, true};
  {
    Frame f(1000);
    b.paint(args, canvas, StyleBlock{});
    EXPECT_EQ(canvas.find("fill_rounded_rect")->colour, t.accent);
    EXPECT_EQ(canvas.find("draw_text")->colour, t.on_accent);  // the default style names no colour
    ev.deliver(Event::pointer(Event::Kind::Enter, 5, 5));
    canvas.ops.clear();
    b.paint(args, canvas, StyleBlock{});
    EXPECT_EQ(canvas.find("fill_rounded_rect")->colour, t.accent);  // the fade starts here
    frame_context().now_ms = 1120;
    canvas.ops.clear();
    b.paint(args, canvas, StyleBlock{});
    EXPECT_EQ(canvas.find("fill_rounded_rect")->colour, t.accent_hover);
  }
  canvas.ops.clear();
  b.paint({args.box, args.content, false, false}, canvas, StyleBlock{});
  EXPECT_EQ(canvas.find("fill_rounded_rect")->colour, t.disabled_fill_colour());  // disabled fill, at once (no frame clock)
  EXPECT_EQ(canvas.find("draw_text")->colour, t.text_disabled);
}

TEST(Checkbox, ToggleAndFade) {
  auto checked = Signal<bool>::make(true);
  auto text = testing::fixed_text();
  RecordingCanvas canvas(*text);
  Events ev = place(Checkbox::make("keep", checked));
  auto& cb = dynamic_cast<Checkbox&>(ev.widget());
  const PaintArgs args{{0, 0, 100, 20}, {0, 0, 100, 20}, false, true};
  Frame f(0);
  cb.paint(args, canvas, StyleBlock{});
  EXPECT_FLOAT_EQ(cb.progress(), 1.0f);  // shown at once
  EXPECT_NE(canvas.find("draw_polyline"), nullptr);
  ev.deliver(Event::pointer(Event::Kind::Press, 5, 5));
  ev.deliver(Event::pointer(Event::Kind::Release, 5, 5));
  EXPECT_FALSE(checked.get());
  cb.paint(args, canvas, StyleBlock{});
  frame_context().now_ms = 60;
  EXPECT_GT(cb.progress(), 0.0f);
  EXPECT_LT(cb.progress(), 1.0f);
  frame_context().now_ms = 120;
  EXPECT_FLOAT_EQ(cb.progress(), 0.0f);
  ev.deliver(Event::pointer(Event::Kind::Release, 500, 5));  // outside: nothing
  EXPECT_FALSE(checked.get());

  int toggles = 0;
  auto other = Signal<bool>::make(false);
  Events ev2 = place(Checkbox::make("x", other));
  ev2.widget().set_on_click([&](EventContext&) { ++toggles; });
  ev2.deliver(Event::key_press(Key::Space));
  EXPECT_EQ(toggles, 1);
  EXPECT_FALSE(other.get());  // the callback owns the signal

  StyleBlock style;
  EXPECT_EQ(cb.measure(500, 500, style, *text), (TextExtent{66, 20}));
  cb.set_compact(true);
  EXPECT_EQ(cb.measure(500, 500, style, *text), (TextExtent{20 + 35, 18}));  // 12-pixel text: 8.57 x 4 wide
}

TEST(CaptionButton, ReleaseOutsideRunsNothing) {
  for (const auto kind : {CaptionButton::Kind::Minimize, CaptionButton::Kind::Maximize, CaptionButton::Kind::Close}) {
    Events ev = place(CaptionButton::make(kind));
    ev.box = {0, 0, 46, 32};
    ev.deliver(Event::pointer(Event::Kind::Press, 10, 10));
    const EventOutcome out = ev.deliver(Event::pointer(Event::Kind::Release, 60, 10));
    EXPECT_EQ(out.command, WindowCommand::None);
    EXPECT_FALSE(out.close);
    ev.deliver(Event::pointer(Event::Kind::Press, 10, 10));
    const EventOutcome in = ev.deliver(Event::pointer(Event::Kind::Release, 45, 31));
    const WindowCommand want[] = {WindowCommand::Minimize, WindowCommand::ToggleMaximize, WindowCommand::None};
    EXPECT_EQ(in.command, want[int(kind)]);
    EXPECT_EQ(in.close, kind == CaptionButton::Kind::Close);
  }
}

TEST(Label, EllipsisAndBoundText) {
  auto text = testing::fixed_text();
  RecordingCanvas canvas(*text);
  Element e = Label::make("abcdefghij");
  auto* label = e.widget_as<Label>();
  label->set_max_lines(1);
  label->set_ellipsis(Label::Ellipsis::End);
  StyleBlock style;
  label->measure(5, 100, style, *text);
  label->paint({{0, 0, 5, 20}, {0, 0, 5, 20}, false, true}, canvas, style);
  EXPECT_EQ(canvas.find("draw_text")->text, "…");  // narrower than the ellipsis itself

  const auto width = [&](std::string_view t) { return text->measure(t, TextStyle{}, false, 0).width; };
  EXPECT_EQ(shorten_with_ellipsis("abcdefghij", 50, Label::Ellipsis::End, width), "abcd…");
  EXPECT_EQ(shorten_with_ellipsis("abcdefghij", 50, Label::Ellipsis::Start, width), "…ghij");
  EXPECT_EQ(shorten_with_ellipsis("abcdefghij", 50, Label::Ellipsis::Middle, width), "ab…ij");

  label->measure(500, 100, style, *text);
  EXPECT_EQ(label->tooltip_allowed(), 0);  // one line, not cut by height
  label->measure(30, 100, style, *text);   // wraps to four lines, cut to one
  EXPECT_TRUE(label->truncated());
  EXPECT_EQ(label->tooltip_allowed(), 1);

  auto s = Signal<std::string>::make("old");
  Element bound = Label::from_signal(s);
  canvas.ops.clear();
  s.set("new");
  bound.widget->paint({{0, 0, 100, 20}, {0, 0, 100, 20}, false, true}, canvas, style);
  EXPECT_EQ(canvas.find("draw_text")->text, "new");
}

TEST(DragArea, DragIsClampedAndReopeningRecentres) {
  auto open = Signal<bool>::make(true);
  Element dialog = plain().with_width(Length::Px(200)).with_height(Length::Px(100)).self_align(Align::Center);
  NodeTree tree;
  tree.root = DragArea::make(open, std::move(dialog)).into_node(tree);
  auto text = testing::fixed_text();
  layout_window(tree, 480, 440, *text);
  const NodeId area = *tree.root, card = tree.node(area)->children[0];
  ASSERT_EQ(tree.absolute_rect(card), (IntRect{140, 170, 200, 100}));
  const auto send = [&](Event::Kind k, int32_t x, int32_t y) {
    EventContext ctx{tree, area, tree.absolute_rect(area), {}};
    tree.node(area)->widget->event(ctx, Event::pointer(k, x, y));
  };
  send(Event::Kind::Press, 150, 180);
  send(Event::Kind::Move, -5000, 180);
  EXPECT_EQ(tree.absolute_rect(card).x + 200, 96);  // 96 pixels stay inside on the left
  send(Event::Kind::Move, 150, -5000);
  EXPECT_EQ(tree.absolute_rect(card).y, 0);
  send(Event::Kind::Release, 150, 0);
  EXPECT_NE(tree.node(card)->offset_y, 0);

  UpdateContext up{tree, area};
  open.set(false);
  tree.node(area)->widget->update(up);
  open.set(true);
  tree.node(area)->widget->update(up);
  EXPECT_EQ(tree.node(card)->offset_x, 0);
  EXPECT_EQ(tree.node(card)->offset_y, 0);
}

}  // namespace
}  // namespace tolvui
