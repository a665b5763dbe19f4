// tolvui/ui/element.h: elements, the retained description of a user interface. Builders return
// elements by value, settings replace fields, children are moved in; `into_node` moves a whole
// tree into a window's node arena.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvui/core/node_tree.h"
#include "tolvui/style.h"
#include "tolvui/widget.h"

namespace tolvui {

// The widget of a plain box: no size, no paint, never a hit target by itself.
class EmptyWidget final : public Widget {
 public:
  TextExtent measure(int32_t, int32_t, const StyleBlock&, TextSystem&) override { return {}; }
  void paint(const PaintArgs&, Canvas&, const StyleBlock&) override {}
  bool hit_testable() const override { return false; }
};

struct Element {
  Element(ElementKind kind, Axis axis);
  Element(Element&&) noexcept = default;
  Element& operator=(Element&&) noexcept = default;

  std::vector<Element> children;
  StyleBlock style;
  std::optional<std::string> tooltip;
  std::optional<uint32_t> min_width, max_width, max_height;
  std::optional<float> flex;
  Length width, height;
  LayoutWord layout;
  std::unique_ptr<Widget> widget;
  Edges padding, margin;
  Predicate visible_predicate;
  WeightFn flex_fn;
  std::optional<ClickFn> on_click;
  EventHandler on_event;
  ContextMenuFn context_menu;
  DropFn on_drop;
  Predicate enabled_predicate;
  std::optional<Signal<bool>> visible_when, enabled_when, open_signal;
  bool widget_set = false;
  bool visible = true, clip_children = false, caption_area = false, enabled = true, wants_update = false;
  uint8_t autofocus = 2, focusable = 2;
  Align align_self = Align::Unset, align_self_y = Align::Unset;

  Element&& push_child(Element child) &&;
  void push(Element child) { children.push_back(std::move(child)); }
  Element&& set_widget(std::unique_ptr<Widget> w) &&;
  // The widget as its own type, when it is one.
  template <typename W>
  W* widget_as() { return dynamic_cast<W*>(widget.get()); }

  // Settings: each replaces its field.
  Element&& background(Colour c) &&;
  Element&& background_fill(StyleFill f) &&;
  Element&& border(StyleFill f, int32_t width) &&;
  Element&& with_padding(Edges e) &&;
  Element&& with_margin(Edges e) &&;
  Element&& with_gap(uint32_t g) &&;
  Element&& with_width(Length l) &&;
  Element&& with_height(Length l) &&;
  Element&& with_flex(float weight) &&;
  Element&& cross_align(Align a) &&;
  Element&& self_align(Align a) &&;
  Element&& radius(float r) &&;
  Element&& font_size(float s) &&;
  Element&& text_colour(Colour c) &&;  // clears the role, so the colour is used
  Element&& text_role(ColourRole r) &&;
  Element&& with_tooltip(std::string t) &&;
  Element&& visible_if(Signal<bool> s) &&;
  Element&& enabled_if(Signal<bool> s) &&;
  Element&& visible_by(std::function<bool()> f) &&;
  Element&& click(ClickFn f) &&;
  // The node takes dropped files (the window must accept files too).
  Element&& on_files_dropped(DropFn f) &&;
  Element&& limits(std::optional<uint32_t> min_w, std::optional<uint32_t> max_w, std::optional<uint32_t> max_h) &&;
  Element&& caption() &&;
  Element&& clip() &&;

  // Moves the element and its subtree into the arena and returns the new node's id.
  NodeId into_node(NodeTree& tree) &&;
};

Element plain();
Element row();
Element column();
Element stack();
Element scroll_column();

}  // namespace tolvui
