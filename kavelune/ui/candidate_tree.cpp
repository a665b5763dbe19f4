/*
 * Turns a candidate view, a resolved theme and the user's settings into a tree of layout boxes,
 * without laying out or painting it. The build first fixes all font sizes and item edges in device
 * pixels, then makes the bar, the list and the pager from small helpers that share those numbers
 * through a context. Each helper writes its defaults first, lets the theme's slot overwrite what
 * it sets, and adds row states last, so the order of these steps decides the look. Hit regions are
 * boxes with an id: a row's index in the view, or a pager constant.
 */
#include "kavelune/ui/candidate_tree.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kavelune/ui/theme_paint.h"
#include "kavelune/ui/ui_command.h"

namespace kavelune::ui {

namespace {

using draw::Color;
using draw::LayoutBox;
using theme::ResolvedNode;

constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return draw::rgba(r, g, b, a); }

// Fallback colours, used where the theme gives none. The arguments are red, green, blue and alpha,
// with alpha 255 when left out.
constexpr Color kWindowBorder = rgb(200, 200, 200, 200);
constexpr Color kWindowBackground = rgb(255, 255, 255);
constexpr Color kPreeditBackground = rgb(240, 240, 240);
constexpr Color kPreeditText = rgb(100, 100, 100);
constexpr Color kSelectedBackground = rgb(230, 240, 255);
constexpr Color kHoverBackground = rgb(238, 242, 247);
constexpr Color kIndexText = rgb(66, 133, 244);
constexpr Color kAccent = rgb(66, 133, 244);
constexpr Color kCandidateText = rgb(30, 30, 30);
constexpr Color kCommentText = rgb(150, 150, 150);
constexpr Color kModeLabelText = rgb(120, 120, 128);
constexpr Color kHint = rgb(180, 180, 185);
constexpr Color kDim = rgb(140, 140, 145);

// Padding or margin defaults in logical pixels: top, right, bottom, left.
struct Defaults4 {
  float top = 0, right = 0, bottom = 0, left = 0;
};

// Holds references to the theme and the settings, so it must not outlive the call that built it.
// The helpers take it by const reference and keep nothing from it.
struct Context {
  const theme::ResolvedTheme& theme;
  const CandidateSettings& settings;
  float scale;
  // Already multiplied by the scale and clamped, so it must not be scaled again.
  float base_font;  // F

  // The fallback is in logical pixels and is scaled here: a default of 8 becomes 12 at a scale of
  // 1.5. Callers must not scale it first.
  float len(const std::optional<theme::Dimension>& d, float fallback_logical) const {
    return theme::theme_length_px(d, scale, 0, fallback_logical * scale);
  }
  // The defaults run top, right, bottom, left, while the result starts with left, so the fields
  // are matched by name. With {7, 10, 7, 8} the left edge is 8 and the right one 10. Negative
  // lengths become 0, so a theme cannot pull boxes over each other with a negative margin.
  draw::Edges edges(const theme::ViewEdges& e, Defaults4 d) const {
    return draw::Edges{.left = std::max(0.0f, len(e.left, d.left)),
                       .top = std::max(0.0f, len(e.top, d.top)),
                       .right = std::max(0.0f, len(e.right, d.right)),
                       .bottom = std::max(0.0f, len(e.bottom, d.bottom))};
  }
  // Themes write a slot's size as the size of its text at the theme's base size; it follows a
  // base size the user set by the same difference.
  float font(const ResolvedNode& node) const {
    // With a theme size of 14, a slot size of 12, a user size of 20 and a scale of 1.5, base_font
    // is 30 and the difference is -2, so the slot gets 30 - 3 = 27. A slot size that is not
    // positive means no difference. The result is at least 6 logical pixels.
    const float own = theme::clamp_theme_font_size(node.font_size);
    const float delta = own > 0 ? own - float(theme.font_size) : 0.0f;
    const float size = base_font + theme::clamp_theme_px(delta, theme::kMaxThemeFontSize) * scale;
    return std::clamp(size, 6.0f * scale, theme::kMaxThemeFontSize);
  }
  // An absent role gives no value rather than a colour, so that each caller can choose its own
  // fallback.
  std::optional<Color> role(const char* name) const {
    auto it = theme.palette.find(name);
    if (it == theme.palette.end()) return std::nullopt;
    return it->second.packed();
  }
};

std::optional<Color> packed(const std::optional<theme::Rgba>& c) {
  if (!c) return std::nullopt;
  return c->packed();
}

std::optional<std::string> family_of(const ResolvedNode& node) {
  if (!node.font_family) return std::nullopt;
  // An empty name counts as blank too, since all_of is true for an empty range. The cast matters
  // for names outside ASCII: isspace is undefined for negative char values.
  if (std::all_of(node.font_family->begin(), node.font_family->end(), [](char c) { return std::isspace((unsigned char)c); })) {
    return std::nullopt;  // blank: the window's family
  }
  return node.font_family;
}

std::optional<draw::BoxImage> image_of(const Context& cx, const std::optional<theme::ResolvedImage>& image) {
  return draw::box_image_of(cx.theme, image);
}

draw::BoxGradient gradient_of(const theme::ResolvedGradient& g) {
  draw::BoxGradient out;
  // Any type other than "radial" is treated as linear, where the angle applies.
  out.radial = g.type == "radial";
  out.angle = g.angle;
  for (const auto& s : g.stops) out.stops.push_back({s.color.packed(), s.pos});
  return out;
}

// The decoration the slot sets: background colour, gradient, picture, layers, radius and a
// border when a border colour is set.
void decorate(const Context& cx, LayoutBox& box, const ResolvedNode& node) {
  // Only fields that the slot sets are written, so a caller's defaults must be assigned before
  // this call and anything that has to win over the theme after it. Padding and margin are not
  // touched here; callers set them with their own defaults.
  if (auto bg = packed(node.background_color)) box.background = *bg;
  if (node.background_gradient) box.gradient = gradient_of(*node.background_gradient);
  if (auto image = image_of(cx, node.background_image)) box.image = std::move(*image);
  if (!node.layers.empty()) box.layers = draw::resolve_layers(node.layers, cx.theme, cx.scale);
  if (node.border_radius) box.radius = std::max(0.0f, cx.len(node.border_radius, 0));
  // The colour decides whether there is a border at all: a width without a colour adds nothing
  // here. The width is at least one device pixel, so a thin border does not vanish at a low scale.
  if (node.border_color) {
    box.border = draw::BoxBorder{node.border_color->packed(), std::max(1.0f, cx.len(node.border_width, 1))};
  }
}

LayoutBox text_box(std::string text, float size, Color color, std::optional<std::string> family,
                   std::optional<int32_t> weight) {
  LayoutBox box;
  box.text = std::move(text);
  box.font_size = size;
  box.text_color = color;
  box.font_family = std::move(family);
  // Zero and negative weights count as unset, so the box keeps its default weight.
  if (weight && *weight > 0) box.font_weight = weight;
  return box;
}

// Takes up the free space along the parent's direction. One of them pushes what follows to the far
// end; one on each side centres what is between.
LayoutBox spacer() {
  LayoutBox box;
  box.grow = true;
  return box;
}

// A row's look in one slot: the state node's fields over the slot's own.
struct RowState {
  bool selected = false;
  bool hovered = false;
};

// Selected comes before hovered, and the hover node serves a selected row only when the theme has
// no selected node. The two are never merged: a field missing from the chosen node is looked up in
// the slot itself. The pointer refers into the node passed in.
const ResolvedNode* state_node(const ResolvedNode& node, RowState state) {
  if (state.selected && node.selected) return &*node.selected;
  if (state.hovered && node.hover) return &*node.hover;
  return nullptr;
}

Color text_colour(const ResolvedNode& node, RowState state, Color fallback) {
  if (const ResolvedNode* s = state_node(node, state); s && s->text_color) return s->text_color->packed();
  if (node.text_color) return node.text_color->packed();
  return fallback;
}

// The slot's own weight comes before the item's state. If the text slot says 400 and the item's
// selected node says 700, the selected row's text stays at 400; the 700 applies only when the text
// slot has no weight.
std::optional<int32_t> weight_of(const ResolvedNode& node, const ResolvedNode& item, RowState state) {
  if (const ResolvedNode* s = state_node(node, state); s && s->font_weight > 0) return s->font_weight;
  if (node.font_weight > 0) return node.font_weight;
  if (const ResolvedNode* s = state_node(item, state); s && s->font_weight > 0) return s->font_weight;
  if (item.font_weight > 0) return item.font_weight;
  return std::nullopt;
}

// Filled once at the start of build_candidate_tree, in device pixels, so that rows, blank rows,
// the pager and the add-word panel agree on their measures.
struct Sizes {
  float index = 0, text = 0, comment = 0, preedit = 0, mode = 0, footer = 0;
  draw::Edges item_padding, item_margin;
  float item_radius = 0;
  float row_height = 0;
};

// A pager arrow the theme draws as a picture: stretched to a square of the pager's font size,
// tinted with its disabled tint (else its tint) while the arrow cannot be used. None when the
// theme gives no picture there, or one that resolves to nothing: the arrow is then a glyph.
std::optional<LayoutBox> arrow_image(const Context& cx, const std::optional<theme::ResolvedImage>& picture,
                                     bool enabled, float size) {
  auto image = image_of(cx, picture);
  if (!image) return std::nullopt;
  // The theme's own mode and slices are overridden, so the picture fills the square as a whole.
  image->mode = "stretch";
  std::fill(std::begin(image->slice), std::end(image->slice), 0u);
  if (!enabled && picture->disabled_tint) image->tint = picture->disabled_tint->packed();
  LayoutBox box;
  box.width = size;
  box.height = size;
  box.image = std::move(*image);
  return box;
}

// Used in three places: at the end of the composition bar, at the end of a horizontal list and in
// the vertical pager row. in_preedit changes only the height of the arrow cells.
LayoutBox pager_group(const Context& cx, const view::CandidateView& view, const Sizes& sz, bool in_preedit) {
  const auto& v = cx.theme.views;
  const ResolvedNode& footer = v.footer_bar;
  const Color hint = cx.role("text_hint").value_or(kHint);
  const Color dim = cx.role("text_dim").value_or(kDim);
  const Color accent = packed(v.accent_bar.background_color).value_or(kAccent);
  // The arrows try the footer's text colour, then the accent bar's, then the built-in accent. The
  // page number shares the first choice but falls back to the dim colour instead.
  const Color arrow = packed(footer.text_color).value_or(accent);
  const Color indicator = packed(footer.text_color).value_or(dim);
  const draw::Edges pad = cx.edges(footer.padding, {0, 6, 0, 6});
  const float fs = sz.footer;
  const float cell_h = in_preedit ? std::max(sz.preedit, fs) : sz.row_height;
  // An angle quote at the footer's size is a 3 x 5 pixel mark at 96 DPI, its strokes thinned to
  // half their colour: the arrows are drawn at 1.75 times that size and bold, so they are seen.
  const float arrow_fs = fs * 1.75f;

  LayoutBox group;
  group.align = 1;
  decorate(cx, group, footer);
  group.margin = cx.edges(footer.margin, {0, 0, 0, 8});
  // The footer's left and right padding goes into each arrow cell instead: with a size of 12 and
  // the default 6 on both sides, a cell is 24 wide at scale 1. Its top and bottom padding is not
  // used, since cell_h sets the height.
  group.padding = {};

  auto cell = [&](const char* glyph, const std::optional<theme::ResolvedImage>& picture, bool enabled, int32_t id) {
    LayoutBox c;
    c.width = pad.left + fs + pad.right;
    c.height = cell_h;
    c.align = 1;
    c.radius = sz.item_radius;
    // An arrow that cannot be used gets no id, so it is no hit region and shows no hover
    // background.
    if (enabled) {
      c.id = id;
      if (view.hover == id) c.background = packed(v.item.hover ? v.item.hover->background_color : std::nullopt).value_or(kHoverBackground);
    }
    c.children.push_back(spacer());
    if (auto image = arrow_image(cx, picture, enabled, fs)) {
      c.children.push_back(std::move(*image));
    } else {
      // This size and weight apply to the glyph only; a picture is drawn at the plain footer size.
      c.children.push_back(text_box(glyph, arrow_fs, enabled ? arrow : hint, family_of(footer), 700));
    }
    c.children.push_back(spacer());
    return c;
  };
  // Pages count from 1. On page 1 of 3 only the next arrow works, and with a single page neither
  // does.
  group.children.push_back(cell("\u2039", footer.prev_image, view.page > 1, view::kPagerPrevId));
  const std::string& pnd = cx.settings.page_number_display;
  // "show" and "hide" override the theme; any other value leaves the choice to it.
  const bool number = pnd == "show" || (pnd != "hide" && cx.theme.show_page_number);
  if (number) {
    group.children.push_back(text_box(fmt::format("{}/{}", view.page, view.page_count), fs, indicator,
                                      family_of(footer), std::nullopt));
  }
  group.children.push_back(cell("\u203a", footer.next_image, view.page < view.page_count, view::kPagerNextId));
  return group;
}

// The root: a column with the `window` slot's padding, fill and border.
LayoutBox window_box(const Context& cx) {
  const auto& v = cx.theme.views;
  LayoutBox root;
  root.vertical = true;
  // The defaults 6, 8, 6, 8 are repeated in build_candidate_tree for the minimum content width.
  // Both must change together, or that width no longer matches the window's real padding.
  root.padding = cx.edges(v.window.padding, {6, 8, 6, 8});
  root.radius = std::max(0.0f, cx.len(v.window.border_radius, 8));
  root.background = kWindowBackground;
  // The theme's width applies even when it sets no border colour. When it does set one, decorate
  // replaces the whole border.
  root.border = draw::BoxBorder{kWindowBorder, std::max(1.0f, cx.len(v.window.border_width, 1))};
  decorate(cx, root, v.window);
  return root;
}

// The bar that holds the composition (or the panel's title), without its children.
LayoutBox preedit_bar_box(const Context& cx, const Sizes& sz) {
  const auto& v = cx.theme.views;
  LayoutBox b;
  b.align = 1;
  b.stretch = true;
  b.background = kPreeditBackground;
  // Follows the rows' rounding when the theme sets one for them; a radius on the bar's own slot
  // still wins, because decorate runs afterwards.
  b.radius = v.item.border_radius ? sz.item_radius : 4 * cx.scale;
  decorate(cx, b, v.preedit_bar);
  b.padding = cx.edges(v.preedit_bar.padding, {3, 8, 3, 8});
  b.margin = cx.edges(v.preedit_bar.margin, {});
  return b;
}

// The line under the bar, when the theme gives a visible "separator" colour.
std::optional<LayoutBox> separator_box(const Context& cx) {
  auto sep = cx.role("separator");
  // A fully transparent colour counts as no separator, so neither the line nor its margin takes up
  // space.
  if (!sep || draw::alpha_of(*sep) == 0) return std::nullopt;
  LayoutBox s;
  s.height = std::max(1.0f, cx.scale);
  s.stretch = true;
  s.background = *sep;
  s.margin.bottom = 4 * cx.scale;
  return s;
}

// The inline add-word panel in the candidate window's place: its title in the composition's
// bar, then the characters as a candidate's text, their code as its comment and the keys in the
// hint colour, one line each. Nothing in it is a hit region: there is nothing to pick or page.
LayoutBox add_word_panel_box(const Context& cx, const view::AddWordPanel& panel, const Sizes& sz) {
  const auto& v = cx.theme.views;
  LayoutBox root = window_box(cx);

  LayoutBox bar = preedit_bar_box(cx, sz);
  bar.children.push_back(text_box(sanitize_candidate_text(panel.title), sz.preedit,
                                  text_colour(v.preedit_bar, {}, kPreeditText), family_of(v.preedit_bar),
                                  weight_of(v.preedit_bar, v.item, {})));
  root.children.push_back(std::move(bar));
  if (auto separator = separator_box(cx)) root.children.push_back(std::move(*separator));

  // The lines keep the rows' padding, so the text sits where a candidate's would.
  LayoutBox body;
  body.vertical = true;
  body.stretch = true;
  body.padding = sz.item_padding;
  body.gap = 4 * cx.scale;
  // The empty state means neither selected nor hovered, so the panel gets the slots' plain colours
  // and weights.
  auto line = [&](const std::string& text, float size, Color colour, const ResolvedNode& node) {
    return text_box(sanitize_candidate_text(text), size, colour, family_of(node), weight_of(node, v.item, {}));
  };
  body.children.push_back(line(panel.text, sz.text, text_colour(v.text, {}, kCandidateText), v.text));
  body.children.push_back(line(panel.code, sz.comment, text_colour(v.comment, {}, kCommentText), v.comment));
  // Size, family and weight come from the comment slot; only the colour differs.
  LayoutBox hint = line(panel.hint, sz.comment, cx.role("text_hint").value_or(kHint), v.comment);
  hint.margin.top = 2 * cx.scale;
  body.children.push_back(std::move(hint));
  root.children.push_back(std::move(body));
  return root;
}

// The row's index label: its own label, or its 1-based position; in a filled circle when the
// theme's index shape is "circle".
LayoutBox index_box(const Context& cx, const view::CandidateRow& row, size_t i, RowState state, const Sizes& sz) {
  const auto& v = cx.theme.views;
  // The coordinator's rows always carry a label.
  const std::string label = row.label.empty() ? std::to_string(i + 1) : row.label;
  LayoutBox idx = text_box(label, sz.index, text_colour(v.index, state, kIndexText), family_of(v.index),
                           weight_of(v.index, v.item, state));
  idx.padding = cx.edges(v.index.padding, {});
  idx.margin = cx.edges(v.index.margin, {});
  if (v.index.shape == "circle") {
    // Rounded to whole pixels: an index size of 13 gives 19.5, so the circle is 20 wide and high.
    const float side = std::round(1.5f * sz.index);
    LayoutBox circle;
    circle.width = side;
    circle.height = side;
    circle.align = 1;
    circle.margin = idx.margin;
    const ResolvedNode* s = state_node(v.index, state);
    circle.dot = (s && s->background_color) ? s->background_color->packed()
                                            : packed(v.index.background_color).value_or(kIndexText);
    // The circle has taken over the margin, so leaving it on the label would apply it twice. The
    // padding is dropped as well, because the spacers centre the label within a fixed width.
    idx.margin = {};
    idx.padding = {};
    circle.children.push_back(spacer());
    circle.children.push_back(std::move(idx));
    circle.children.push_back(spacer());
    return circle;
  }
  return idx;
}

// One candidate: the index label, the text and the comment, in the item slot's box with the
// row's state (selected, hovered) over it.
LayoutBox row_box(const Context& cx, const view::CandidateRow& row, size_t i, RowState state, const Sizes& sz,
                  std::optional<float> min_item_width, bool column) {
  const auto& v = cx.theme.views;
  LayoutBox r;
  // The index in the view's rows, not the place on screen. It stays right when
  // build_candidate_tree reverses the rows, so a click still finds its candidate.
  r.id = int32_t(i);
  r.align = 1;
  r.padding = sz.item_padding;
  r.margin = sz.item_margin;
  r.radius = sz.item_radius;
  r.min_width = min_item_width;
  r.stretch = column;
  decorate(cx, r, v.item);
  // Laid over the item's own decoration field by field, so whatever the state node leaves out
  // stays as the item slot set it. A state border takes its width from the state node, with a
  // default of 1, not from the item.
  if (const ResolvedNode* s = state_node(v.item, state)) {
    if (s->background_color) r.background = s->background_color->packed();
    if (s->background_gradient) r.gradient = gradient_of(*s->background_gradient);
    if (auto image = image_of(cx, s->background_image)) r.image = std::move(*image);
    if (s->border_color)
      r.border = draw::BoxBorder{s->border_color->packed(), std::max(1.0f, cx.len(s->border_width, 1))};
    if (s->border_radius) r.radius = std::max(0.0f, cx.len(s->border_radius, 0));
  }
  // Selection must stay visible when the theme gives it no background, so the default replaces the
  // item's own colour here. It also replaces a hover colour that state_node may have supplied for
  // a row both selected and hovered.
  if (state.selected && !(v.item.selected && v.item.selected->background_color)) r.background = kSelectedBackground;
  if (!state.selected && state.hovered && !(v.item.hover && v.item.hover->background_color))
    r.background = kHoverBackground;
  if (state.selected && v.accent_bar_enabled) {
    // A ratio outside 0 to 1, or exactly 0, becomes 0.6. Not-a-number fails both comparisons and
    // ends there too.
    const float ratio =
        v.accent_bar_height_ratio > 0 && v.accent_bar_height_ratio <= 1 ? v.accent_bar_height_ratio : 0.6f;
    r.accent_bar =
        draw::AccentBar{packed(v.accent_bar.background_color).value_or(kAccent),
                        std::max(0.0f, cx.len(v.accent_bar_width, 3)), ratio, cx.len(v.accent_bar_offset, 0)};
  }
  r.children.push_back(index_box(cx, row, i, state, sz));
  LayoutBox text = text_box(sanitize_candidate_text(row.text), sz.text, text_colour(v.text, state, kCandidateText),
                            family_of(v.text), weight_of(v.text, v.item, state));
  text.padding = cx.edges(v.text.padding, {});
  text.margin = cx.edges(v.text.margin, {0, 0, 0, 4});
  r.children.push_back(std::move(text));
  // Without a comment there is no box at all, so its margin and decoration add no width to the
  // row.
  if (!row.comment.empty()) {
    LayoutBox c = text_box(row.comment, sz.comment, text_colour(v.comment, state, kCommentText), family_of(v.comment),
                           weight_of(v.comment, v.item, state));
    decorate(cx, c, v.comment);
    c.padding = cx.edges(v.comment.padding, {});
    c.margin = cx.edges(v.comment.margin, {0, 0, 0, 6});
    r.children.push_back(std::move(c));
  }
  return r;
}

// The vertical layout's pager row: the group placed by the theme's `pager_align` between
// flexible spacers ("left", "right", anything else centred).
LayoutBox pager_row_box(const Context& cx, const view::CandidateView& view, const Sizes& sz) {
  const std::string& align = cx.theme.pager_align;
  // "left" gets no spacer, "right" one before the group, and any other value, including an empty
  // one, gets both.
  const bool before = align != "left", after = align != "left" && align != "right";
  LayoutBox p;
  p.align = 1;
  p.stretch = true;
  if (before) p.children.push_back(spacer());
  p.children.push_back(pager_group(cx, view, sz, false));
  if (after) p.children.push_back(spacer());
  return p;
}

}  // namespace

std::string sanitize_candidate_text(std::string_view text) {
  // Most text has nothing to replace and is returned as a plain copy.
  if (text.find_first_of("\t\r\n") == std::string_view::npos) return std::string(text);
  std::string out;
  // An arrow takes three bytes in UTF-8 where the control character took one, so 8 spare bytes
  // cover four replacements; with more, the string grows by itself.
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      out += "\u21e5";
    } else if (c == '\n') {
      out += "\u21b5";
    } else if (c == '\r') {
      out += "\u21b5";
      // Skips the line feed of a pair so that it gives one arrow. The reverse order, line feed
      // then carriage return, gives two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool pager_shown(const CandidateSettings& settings, const theme::ResolvedTheme& theme, uint32_t page_count) {
  // The three named values decide without the theme. For any other value the theme decides, and
  // its hide_pager wins over always_show_pager; when neither is set, the pager needs at least two
  // pages.
  const std::string& d = settings.pager_bar_display;
  if (d == "always") return true;
  if (d == "hide") return false;
  if (d == "auto") return page_count >= 2;
  if (theme.hide_pager) return false;
  if (theme.always_show_pager) return true;
  return page_count >= 2;
}

CandidateTree build_candidate_tree(const view::CandidateView& view, const theme::ResolvedTheme& theme,
                                   const CandidateSettings& settings, float scale, draw::TextEngine& engine,
                                   bool flipped_layout) {
  const auto& v = theme.views;
  const float base = settings.font_size_override > 0 ? settings.font_size_override : float(theme.font_size);
  const Context cx{theme, settings, scale, std::clamp(base * scale, 0.0f, theme::kMaxThemeFontSize)};

  Sizes sz;
  sz.index = cx.font(v.index);
  sz.text = cx.font(v.text);
  sz.comment = cx.font(v.comment);
  sz.preedit = cx.font(v.preedit_bar);
  sz.mode = cx.font(v.mode_label);
  sz.footer = cx.font(v.footer_bar);
  sz.item_padding = cx.edges(v.item.padding, {7, 10, 7, 8});
  sz.item_margin = cx.edges(v.item.margin, {});
  sz.item_radius = std::max(0.0f, cx.len(v.item.border_radius, 4));
  // The text's font size plus the vertical padding, not a measured height: 7 + 16 + 7 = 30 for
  // 16-pixel text at scale 1.
  sz.row_height = sz.item_padding.top + sz.text + sz.item_padding.bottom;

  CandidateTree out;
  // The panel replaces everything else: rows, composition and pager are ignored, and
  // min_content_width stays 0.
  if (view.add_word_panel) {
    out.root = add_word_panel_box(cx, *view.add_word_panel, sz);
    return out;
  }
  const bool vertical = settings.vertical;
  const bool has_rows = !view.rows.empty();
  const bool preedit_shown = !view.preedit.empty();
  const bool show_pager = pager_shown(settings, theme, view.page_count);
  // Needs a visible bar to sit in. Without one, or with the composition inline, the pager goes to
  // the list or to its own row; the tests of this flag further down ensure that it is added only
  // once.
  const bool pager_in_bar = settings.pager_in_preedit && preedit_shown && !settings.preedit_inline && show_pager;
  const draw::Edges list_padding = cx.edges(v.candidate_list.padding, {});
  const draw::Edges window_padding = cx.edges(v.window.padding, {6, 8, 6, 8});

  const uint32_t min_chars = vertical ? settings.min_width_chars_vertical : settings.min_width_chars_horizontal;
  std::optional<float> min_item_width;
  if (min_chars > 0) {
    const float char_w = engine.measure_text("一", {family_of(v.text), sz.text, 0}).width;
    // The count is capped at 1000 to keep the width bounded. With 10 characters measured at 16
    // each, default edges and scale 1, a row needs 160 + 8 + 10 = 178 and the window's content 178
    // + 16 = 194.
    const float chars = float(std::min<uint32_t>(min_chars, 1000)) * char_w;
    min_item_width = chars + sz.item_padding.left + sz.item_padding.right;
    out.min_content_width = chars + sz.item_padding.left + sz.item_padding.right + sz.item_margin.left +
                            sz.item_margin.right + list_padding.left + list_padding.right + window_padding.left +
                            window_padding.right;
  }

  // The composition with its caret, in the bar or inline.
  auto preedit_text = [&] {
    LayoutBox t = text_box(view.preedit, sz.preedit, text_colour(v.preedit_bar, {}, kPreeditText),
                           family_of(v.preedit_bar), weight_of(v.preedit_bar, v.item, {}));
    // The caret is a byte offset into the composition and is held to its end. The text is
    // therefore passed on unchanged: swapping control characters for arrows would change byte
    // counts and shift the caret.
    t.caret = std::min<size_t>(view.preedit_caret, view.preedit.size());
    t.caret_width = std::max(1.0f, scale);
    return t;
  };
  auto mode_label = [&] {
    LayoutBox box;
    box.align = 1;
    decorate(cx, box, v.mode_label);
    if (!v.mode_label.border_radius) box.radius = v.item.border_radius ? sz.item_radius : 4 * scale;
    box.padding = cx.edges(v.mode_label.padding, {1, 6, 1, 6});
    box.children.push_back(text_box(view.mode_label, sz.mode, text_colour(v.mode_label, {}, kModeLabelText),
                                    family_of(v.mode_label), weight_of(v.mode_label, v.item, {})));
    return box;
  };

  LayoutBox root = window_box(cx);

  std::vector<LayoutBox> parts;  // top to bottom
  std::optional<LayoutBox> bar, separator;
  if (preedit_shown && !settings.preedit_inline) {
    LayoutBox b = preedit_bar_box(cx, sz);
    b.children.push_back(preedit_text());
    // One spacer is enough for both: it pushes the label and the pager together to the right end.
    if (!view.mode_label.empty() || pager_in_bar) b.children.push_back(spacer());
    if (!view.mode_label.empty()) {
      LayoutBox m = mode_label();
      m.margin.left = 12 * scale;
      b.children.push_back(std::move(m));
    }
    if (pager_in_bar) b.children.push_back(pager_group(cx, view, sz, true));
    bar = std::move(b);
    separator = separator_box(cx);
  }

  // The candidate list.
  LayoutBox list;
  decorate(cx, list, v.candidate_list);
  list.padding = list_padding;
  list.stretch = true;
  // Without rows the list is laid out as a line even in the vertical setting, and the blank row is
  // then not stretched.
  const bool column = vertical && has_rows;
  list.vertical = column;
  if (column) {
    list.gap = std::max(0.0f, cx.len(v.list_row_gap, 0));
  } else {
    list.align = 1;
    // The theme's gap is measured between the contents of neighbouring rows, so their padding is
    // taken off: 24 with padding 8 and 10 leaves 6, and anything up to 18 leaves 0.
    list.gap = std::max(0.0f, cx.len(v.list_gap, 0) - sz.item_padding.left - sz.item_padding.right);
  }
  // All of these must hold: the flipped layout, the vertical setting, the user's choice and at
  // least two rows. Reversing the rows is separate from swapping the bar, which has its own
  // setting.
  const bool reversed = flipped_layout && vertical && settings.flip_when_above && view.rows.size() >= 2;

  std::vector<LayoutBox> items;
  if (preedit_shown && settings.preedit_inline) {
    LayoutBox t = preedit_text();
    t.margin.left = std::max(0.0f, cx.len(v.preedit_bar.padding.left, 8));
    if (!vertical) t.margin.right = 16 * scale;
    else (flipped_layout ? t.margin.top : t.margin.bottom) = 6 * scale;
    items.push_back(std::move(t));
    if (!view.mode_label.empty()) {
      LayoutBox m = mode_label();
      if (!vertical) m.margin.right = 12 * scale;
      else (flipped_layout ? m.margin.top : m.margin.bottom) = 6 * scale;
      items.push_back(std::move(m));
    }
  }

  // A single space in a transparent colour gives the row its text height without showing anything.
  // It gets no id, so it cannot be picked.
  auto blank_row = [&](float size) {
    LayoutBox r;
    r.align = 1;
    r.padding = sz.item_padding;
    r.stretch = column;
    r.children.push_back(text_box(" ", size, 0, std::nullopt, std::nullopt));
    return r;
  };
  std::vector<LayoutBox> rows;
  if (!has_rows) {
    // Keeps the list one row high when there are no candidates, using the larger of the text and
    // index sizes.
    rows.push_back(blank_row(std::max(sz.text, sz.index)));
  } else {
    for (size_t i = 0; i < view.rows.size(); ++i) {
      // The hover id is checked for being non-negative before the cast, since a negative value
      // would turn into a huge index.
      const RowState state{.selected = i == view.selected, .hovered = view.hover >= 0 && size_t(view.hover) == i};
      rows.push_back(row_box(cx, view.rows[i], i, state, sz, min_item_width, column));
    }
    if (reversed) std::reverse(rows.begin(), rows.end());
    if (vertical && settings.min_rows > view.rows.size()) {
      const size_t blanks = std::min<size_t>(settings.min_rows, 100) - view.rows.size();
      std::vector<LayoutBox> extra;
      for (size_t i = 0; i < blanks; ++i) {
        LayoutBox b = blank_row(sz.text);
        b.margin = sz.item_margin;
        b.min_width = min_item_width;
        extra.push_back(std::move(b));
      }
      // Blanks go on the far side from the first candidate. With three rows and a minimum of five,
      // the normal order is 1, 2, 3, blank, blank and the reversed one blank, blank, 3, 2, 1.
      rows.insert(reversed ? rows.begin() : rows.end(), std::make_move_iterator(extra.begin()),
                  std::make_move_iterator(extra.end()));
    }
  }
  for (auto& r : rows) items.push_back(std::move(r));
  if (!vertical && show_pager && !pager_in_bar) items.push_back(pager_group(cx, view, sz, false));
  list.children = std::move(items);

  std::optional<LayoutBox> pager_row;
  if (vertical && show_pager && !pager_in_bar) pager_row = pager_row_box(cx, view, sz);

  if (bar) parts.push_back(std::move(*bar));
  if (separator) parts.push_back(std::move(*separator));
  parts.push_back(std::move(list));
  if (pager_row) parts.push_back(std::move(*pager_row));
  // Turns the whole stack over, so the order becomes pager row, list, separator, bar. Only the
  // parts trade places; the order of rows inside the list was settled earlier.
  if (flipped_layout && settings.swap_preedit_when_above) std::reverse(parts.begin(), parts.end());
  root.children = std::move(parts);
  out.root = std::move(root);
  return out;
}

}  // namespace kavelune::ui
