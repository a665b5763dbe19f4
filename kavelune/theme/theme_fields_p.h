// kavelune/theme/theme_fields_p.h: one description per record of the typed theme model, its
// keys in declared order (also the order of the array form). The reader of both forms walks
// these, so a field is added in one place. Only theme_read.cpp includes it.
#pragma once

#include <string_view>
#include <tuple>

#include "kavelune/base/field_table.h"
#include "kavelune/theme/theme_model.h"

namespace kavelune::theme::detail {

// Specialised for every record: `name` goes into "struct {}" expectations.
template <typename R>
struct Desc;

// True for a type whose Desc specialisation is visible. The primary template is declared but has
// no definition, so for a type without a specialisation, such as float, the lookup of name fails
// quietly and the concept is false instead of stopping the build. A specialisation has to come
// before the first use of the concept on its type, because the answer must not change within a
// translation unit.
template <typename T>
concept IsRecord = requires { Desc<T>::name; };

template <>
struct Desc<ViewEdges> {
  using R = ViewEdges;
  // Besides its use in messages, this is the member IsRecord tests for; a specialisation without
  // it would not count as a record.
  static constexpr std::string_view name = "ViewEdges";
  // Clockwise from the top: in the array form 1, 2, 3, 4 means top 1, right 2, bottom 3 and left
  // 4. Swapping two entries would leave the named form unchanged but alter the meaning of themes
  // written as arrays.
  static constexpr auto fields = std::tuple{field("top", &R::top), field("right", &R::right),
                                            field("bottom", &R::bottom), field("left", &R::left)};
};

template <>
struct Desc<ViewPoint> {
  using R = ViewPoint;
  static constexpr std::string_view name = "ViewPoint";
  static constexpr auto fields = std::tuple{field("x", &R::x), field("y", &R::y)};
};

template <>
struct Desc<ViewSize> {
  using R = ViewSize;
  static constexpr std::string_view name = "ViewSize";
  // w comes before h, so 40, 20 in the array form is w 40 and h 20.
  static constexpr auto fields = std::tuple{field("w", &R::w), field("h", &R::h)};
};

template <>
struct Desc<ViewImage> {
  using R = ViewImage;
  static constexpr std::string_view name = "ViewImage";
  // Array positions follow this table, not the member order of ResolvedImage: slice is third and z
  // fifth here, while ResolvedImage puts anchor and z straight after mode. A new key added at the
  // end leaves the positions of the existing ones as they are.
  static constexpr auto fields = std::tuple{
      field("ref", &R::ref),       field("mode", &R::mode),     field("slice", &R::slice),
      field("opacity", &R::opacity), field("z", &R::z),         field("anchor", &R::anchor),
      field("offset", &R::offset), field("size", &R::size),     field("tint", &R::tint),
      field("disabled_tint", &R::disabled_tint)};
};

template <>
struct Desc<ViewGradientStop> {
  using R = ViewGradientStop;
  static constexpr std::string_view name = "ViewGradientStop";
  // color is the one key in these tables declared with required_field; pos and the keys of the
  // other records go through field.
  static constexpr auto fields = std::tuple{required_field("color", &R::color), field("pos", &R::pos)};
};

template <>
struct Desc<ViewGradient> {
  using R = ViewGradient;
  static constexpr std::string_view name = "ViewGradient";
  static constexpr auto fields =
      std::tuple{field("type", &R::type), field("angle", &R::angle), field("stops", &R::stops)};
};

template <>
struct Desc<ViewShadow> {
  using R = ViewShadow;
  static constexpr std::string_view name = "ViewShadow";
  // The second offset pair follows spread, which puts color seventh, after all six lengths.
  static constexpr auto fields = std::tuple{
      field("offset_x", &R::offset_x), field("offset_y", &R::offset_y),
      field("blur", &R::blur),         field("spread", &R::spread),
      field("spread_offset_x", &R::spread_offset_x), field("spread_offset_y", &R::spread_offset_y),
      field("color", &R::color)};
};

template <>
struct Desc<ViewFill> {
  using R = ViewFill;
  static constexpr std::string_view name = "ViewFill";
  static constexpr auto fields = std::tuple{field("color", &R::color), field("shape", &R::shape),
                                            field("image", &R::image), field("gradient", &R::gradient)};
};

template <>
struct Desc<ViewBorder> {
  using R = ViewBorder;
  static constexpr std::string_view name = "ViewBorder";
  // width precedes color, the reverse of border_color and border_width in ResolvedNode, so the
  // order cannot be copied from there.
  static constexpr auto fields = std::tuple{field("width", &R::width), field("color", &R::color),
                                            field("radius", &R::radius), field("style", &R::style)};
};

template <>
struct Desc<ViewNode> {
  using R = ViewNode;
  static constexpr std::string_view name = "ViewNode";
  // The table has no notion of which slot a node fills, so labels, height_ratio and prev_char are
  // described for any ViewNode. offset and position_offset are separate keys with separate
  // members, and the node's own color is distinct from the color keys of ViewFill, ViewBorder and
  // ViewShadow.
  static constexpr auto fields = std::tuple{
      field("margin", &R::margin),
      field("padding", &R::padding),
      field("background", &R::background),
      field("border", &R::border),
      field("font_family", &R::font_family),
      field("font_size", &R::font_size),
      field("font_weight", &R::font_weight),
      field("color", &R::color),
      field("labels", &R::labels),
      field("layers", &R::layers),
      field("shadow", &R::shadow),
      field("position_offset", &R::position_offset),
      field("gap", &R::gap),
      field("band_gap", &R::band_gap),
      field("row_gap", &R::row_gap),
      field("enabled", &R::enabled),
      field("width", &R::width),
      field("offset", &R::offset),
      field("height_ratio", &R::height_ratio),
      field("prev_image", &R::prev_image),
      field("next_image", &R::next_image),
      field("prev_char", &R::prev_char),
      field("next_char", &R::next_char),
      field("line_spacing", &R::line_spacing),
      field("col_gap", &R::col_gap),
      field("title_gap", &R::title_gap),
      field("selected", &R::selected),
      field("hover", &R::hover),
      field("disabled", &R::disabled)};
};

template <>
struct Desc<ToolbarModeStates> {
  using R = ToolbarModeStates;
  static constexpr std::string_view name = "ToolbarModeStates";
  static constexpr auto fields = std::tuple{field("chinese", &R::chinese), field("english", &R::english)};
};

template <>
struct Desc<ToolbarButton> {
  using R = ToolbarButton;
  static constexpr std::string_view name = "ToolbarButton";
  static constexpr auto fields = std::tuple{field("background", &R::background), field("color", &R::color),
                                            field("border", &R::border), field("mode", &R::mode)};
};

template <>
struct Desc<ToolbarSettings> {
  using R = ToolbarSettings;
  static constexpr std::string_view name = "ToolbarSettings";
  static constexpr auto fields =
      std::tuple{field("background", &R::background), field("icon", &R::icon), field("hole", &R::hole)};
};

template <>
struct Desc<ToolbarViews> {
  using R = ToolbarViews;
  static constexpr std::string_view name = "ToolbarViews";
  // The keys lack the toolbar_ prefix of the flattened fields in ResolvedViews: height here,
  // toolbar_height there.
  static constexpr auto fields = std::tuple{
      field("background", &R::background),     field("border", &R::border),
      field("height", &R::height),             field("grip_width", &R::grip_width),
      field("button_width", &R::button_width), field("button_padding", &R::button_padding),
      field("button_radius", &R::button_radius), field("grip", &R::grip),
      field("button", &R::button),             field("settings", &R::settings)};
};

template <>
struct Desc<MenuViews> {
  using R = MenuViews;
  static constexpr std::string_view name = "MenuViews";
  // min_width comes fourth, after the three parts of the menu, as in ResolvedMenu.
  static constexpr auto fields = std::tuple{field("root", &R::root), field("item", &R::item),
                                            field("separator", &R::separator),
                                            field("min_width", &R::min_width)};
};

template <>
struct Desc<Views> {
  using R = Views;
  static constexpr std::string_view name = "Views";
  // toolbar has a key of its own here, fourteenth, between toast and menu, whereas ResolvedViews
  // spreads its values over toolbar_ fields. The labels and gaps that ResolvedViews holds directly
  // have no key at this level; labels, gap, band_gap and row_gap are keys of ViewNode.
  static constexpr auto fields = std::tuple{
      field("window", &R::window),         field("preedit_bar", &R::preedit_bar),
      field("candidate_list", &R::candidate_list), field("item", &R::item),
      field("index", &R::index),           field("text", &R::text),
      field("comment", &R::comment),       field("accent_bar", &R::accent_bar),
      field("footer_bar", &R::footer_bar), field("mode_label", &R::mode_label),
      field("status", &R::status),         field("tooltip", &R::tooltip),
      field("toast", &R::toast),           field("toolbar", &R::toolbar),
      field("menu", &R::menu)};
};

template <>
struct Desc<Meta> {
  using R = Meta;
  static constexpr std::string_view name = "Meta";
  static constexpr auto fields = std::tuple{field("name", &R::name), field("version", &R::version),
                                            field("author", &R::author), field("order", &R::order)};
};

template <>
struct Desc<Behavior> {
  using R = Behavior;
  static constexpr std::string_view name = "Behavior";
  // ResolvedTheme holds the same six settings in another order, with pager_align first; for the
  // array form this order counts, and pager_align is sixth.
  static constexpr auto fields = std::tuple{
      field("font_size", &R::font_size),       field("always_show_pager", &R::always_show_pager),
      field("show_page_number", &R::show_page_number), field("hide_pager", &R::hide_pager),
      field("vertical_max_width", &R::vertical_max_width), field("pager_align", &R::pager_align)};
};

template <>
struct Desc<Theme> {
  using R = Theme;
  static constexpr std::string_view name = "Theme";
  // effective_base in theme_files.cpp looks up base in the raw table by the same literal key, so a
  // rename here has to be made there as well.
  static constexpr auto fields = std::tuple{field("meta", &R::meta),     field("base", &R::base),
                                            field("colors", &R::colors), field("views", &R::views),
                                            field("behavior", &R::behavior),
                                            field("resources", &R::resources)};
};

}  // namespace kavelune::theme::detail
