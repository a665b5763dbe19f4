/*
 * Describes widgets as a tree of elements and turns that tree into nodes. Each setting takes the
 * element as an rvalue and hands it back, so calls chain on a temporary. into_node then consumes
 * the element: it moves the contents into a node, inserts it, enters it in the tree's lists and
 * does the same for the children in order. An element is spent afterwards, its widget and style
 * being gone.
 */
#include "tolvui/ui/element.h"

#include <algorithm>

#include "tolvui/text/text_system.h"

namespace tolvui {

// Filled by position, so the order here has to follow the fields of TextStyle.
TextStyle text_style_of(const StyleBlock& s) {
  return TextStyle{s.line_height, s.font_family, s.font_size, s.font_weight, s.italic};
}

// The empty widget means `widget` is not null from the start; into_node calls it without a check.
Element::Element(ElementKind kind, Axis axis) : widget(std::make_unique<EmptyWidget>()) {
  layout.kind = kind;
  layout.axis = axis;
}

Element plain() { return Element(ElementKind::Plain, Axis::Horizontal); }
Element row() { return Element(ElementKind::Flex, Axis::Horizontal); }
Element column() { return Element(ElementKind::Flex, Axis::Vertical); }
Element stack() { return Element(ElementKind::Stack, Axis::Horizontal); }
Element scroll_column() { return Element(ElementKind::Scroll, Axis::Vertical); }

Element&& Element::push_child(Element child) && {
  children.push_back(std::move(child));
  return std::move(*this);
}
// Replaces the widget but leaves a handler given through click() in the element until into_node,
// so the two calls may come in either order.
Element&& Element::set_widget(std::unique_ptr<Widget> w) && {
  widget = std::move(w);
  widget_set = true;
  return std::move(*this);
}

// Writes one chaining setter. `body` may hold several statements, but a second parameter would
// need a comma, which splits macro arguments; border and limits are written out for that reason.
#define TOLVUI_SETTING(name, param, body) \
  Element&& Element::name(param) && {     \
    body;                                 \
    return std::move(*this);              \
  }
TOLVUI_SETTING(background, Colour c, style.background = SolidFill{c})
TOLVUI_SETTING(background_fill, StyleFill f, style.background = std::move(f))
Element&& Element::border(StyleFill f, int32_t w) && {
  style.border = std::move(f);
  style.border_width = w;
  return std::move(*this);
}
TOLVUI_SETTING(with_padding, Edges e, padding = e)
TOLVUI_SETTING(with_margin, Edges e, margin = e)
TOLVUI_SETTING(with_gap, uint32_t g, layout.gap = g)
TOLVUI_SETTING(with_width, Length l, width = l)
TOLVUI_SETTING(with_height, Length l, height = l)
TOLVUI_SETTING(with_flex, float w, flex = w)
TOLVUI_SETTING(cross_align, Align a, layout.cross_align = a)
TOLVUI_SETTING(self_align, Align a, align_self = a)
TOLVUI_SETTING(radius, float r, style.corner_radius = r)
TOLVUI_SETTING(font_size, float s, style.font_size = s)
Element&& Element::text_colour(Colour c) && {
  // Clears the role so that one set earlier does not remain beside the fixed colour. The flag is
  // what Button::paint asks before it gives up the tone's label colour.
  style.text_colour = c;
  style.text_colour_role = kNoRole;
  style.text_colour_set = true;
  return std::move(*this);
}
TOLVUI_SETTING(text_role, ColourRole r, style.text_colour_role = r; style.text_colour_set = true)
TOLVUI_SETTING(with_tooltip, std::string t, tooltip = std::move(t))
TOLVUI_SETTING(visible_if, Signal<bool> s, visible_when = s)
TOLVUI_SETTING(enabled_if, Signal<bool> s, enabled_when = s)
TOLVUI_SETTING(visible_by, std::function<bool()> f,
               visible_predicate = std::make_shared<const std::function<uint8_t()>>(
                   [f = std::move(f)] { return uint8_t(f() ? 1 : 0); }))
TOLVUI_SETTING(click, ClickFn f, on_click = std::move(f))
TOLVUI_SETTING(on_files_dropped, DropFn f, on_drop = std::move(f))
Element&& Element::limits(std::optional<uint32_t> min_w, std::optional<uint32_t> max_w,
                          std::optional<uint32_t> max_h) && {
  // Sets all three at once: an empty argument removes a limit given earlier.
  min_width = min_w;
  max_width = max_w;
  max_height = max_h;
  return std::move(*this);
}
TOLVUI_SETTING(caption, , caption_area = true)
TOLVUI_SETTING(clip, , clip_children = true)
#undef TOLVUI_SETTING

NodeId Element::into_node(NodeTree& tree) && {
  std::vector<Element> kids = std::move(children);
  children.clear();
  // The handler and the closable signal have to be dealt with before the widget moves into the
  // node, as `widget` is null after that.
  if (on_click) {
    widget->set_on_click(std::move(*on_click));
    on_click.reset();
  }
  const std::optional<Signal<bool>> closable = widget->closable_signal();

  Node n;
  n.style = std::move(style);
  n.tooltip = std::move(tooltip);
  n.width = width;
  n.height = height;
  n.layout = layout;
  n.widget = std::move(widget);
  n.padding = padding;
  n.margin = margin;
  n.visible_predicate = std::move(visible_predicate);
  n.flex_fn = std::move(flex_fn);
  n.enabled_predicate = std::move(enabled_predicate);
  n.on_event = std::move(on_event);
  n.context_menu = std::move(context_menu);
  n.on_drop = std::move(on_drop);
  // Asked of the node's copy, since the element's own function has just been moved from.
  n.accepts_drops = static_cast<bool>(n.on_drop);
  n.visible_when = visible_when;
  n.enabled_when = enabled_when;
  n.open_signal = open_signal;
  // An unset limit is stored as 0, so the node cannot tell it from a limit of 0.
  n.min_width = min_width.value_or(0);
  n.max_width = max_width.value_or(0);
  n.max_height = max_height.value_or(0);
  n.visible = visible;
  n.enabled = enabled;
  n.caption_area = caption_area;
  n.clip_children = clip_children;
  n.autofocus = autofocus;
  n.focusable = focusable;
  n.align_self = align_self;
  n.align_self_y = align_self_y;
  const NodeId id = tree.insert(std::move(n));

  // Entered before the children are visited, so an outer layer precedes the layers nested in it.
  if (open_signal) tree.layers.push_back(id);
  if (wants_update && std::find(tree.update_nodes.begin(), tree.update_nodes.end(), id) == tree.update_nodes.end()) {
    tree.update_nodes.push_back(id);
  }
  // Compared by signal, so widgets closing through the same one are listed once.
  if (closable && std::find(tree.closables.begin(), tree.closables.end(), *closable) == tree.closables.end()) {
    tree.closables.push_back(*closable);
  }
  const bool flex_parent = layout.kind == ElementKind::Flex;
  const bool vertical = layout.axis == Axis::Vertical;
  for (Element& kid : kids) {
    // Flex replaces the child's length along the parent's main axis and keeps the other:
    // with_flex(1) sets the width in a row and the height in a column. Under a parent that is not
    // a flex container it has no effect here.
    if (flex_parent && kid.flex) (vertical ? kid.height : kid.width) = Length::flex(*kid.flex);
    const NodeId child = std::move(kid).into_node(tree);
    // The arena may have grown: look the parent up again.
    tree.node(id)->children.push_back(child);
    // Linked only now, after the child's whole subtree is in the tree; during its own into_node a
    // child does not know its parent.
    tree.node(child)->parent = id;
  }
  return id;
}

}  // namespace tolvui
