// kavelune/theme/theme_model.h: the typed theme document, as read from a merged and normalised
// theme table. Values are stored as written: sizes stay Dimensions, colours stay ThemeColors,
// nothing is resolved or clamped here (resolved_theme.h holds the drawable form).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kavelune/base/toml_fwd.h"
#include "kavelune/theme/boxed.h"
#include "kavelune/theme/dimension.h"

namespace kavelune::theme {

// A text that may differ between the light and the dark palette: a colour string in the view
// records, a resource reference in `resources`. Stored as written (not trimmed).
struct LightDark {
  std::optional<std::string> light;
  std::optional<std::string> dark;
  friend bool operator==(const LightDark&, const LightDark&) = default;
};
using ThemeColor = std::variant<std::string, LightDark>;  // std::string is `Single`

// The text for the light (`dark` false) or dark palette; a pair falls back to its other side.
std::optional<std::string> pick_for_mode(const ThemeColor& color, bool dark);

struct ViewImage {
  std::string ref;
  std::string mode;
  ViewEdges slice;
  std::optional<float> opacity;
  int32_t z = 0;
  std::string anchor;
  ViewPoint offset;
  ViewSize size;
  std::optional<ThemeColor> tint;
  std::optional<ThemeColor> disabled_tint;
  friend bool operator==(const ViewImage&, const ViewImage&) = default;
};

struct ViewGradientStop {
  ThemeColor color;  // required
  float pos = 0.0f;
  friend bool operator==(const ViewGradientStop&, const ViewGradientStop&) = default;
};

struct ViewGradient {
  std::string type;
  float angle = 0.0f;
  std::vector<ViewGradientStop> stops;
  friend bool operator==(const ViewGradient&, const ViewGradient&) = default;
};

struct ViewShadow {
  std::optional<Dimension> offset_x, offset_y, blur, spread, spread_offset_x, spread_offset_y;
  std::optional<ThemeColor> color;
  friend bool operator==(const ViewShadow&, const ViewShadow&) = default;
};

struct ViewFill {
  std::optional<ThemeColor> color;
  std::string shape;
  std::optional<ViewImage> image;
  std::optional<ViewGradient> gradient;
  friend bool operator==(const ViewFill&, const ViewFill&) = default;
};

struct ViewBorder {
  std::optional<Dimension> width;
  std::optional<ThemeColor> color;
  std::optional<Dimension> radius;
  std::optional<std::string> style;
  friend bool operator==(const ViewBorder&, const ViewBorder&) = default;
};

// The style of one window part. The default node is the one an empty table gives.
struct ViewNode {
  ViewEdges margin;
  ViewEdges padding;
  ViewFill background;
  ViewBorder border;
  std::optional<std::string> font_family;
  std::optional<int32_t> font_size;
  std::optional<int32_t> font_weight;
  std::optional<ThemeColor> color;
  std::vector<std::string> labels;
  std::vector<ViewImage> layers;
  std::optional<ViewShadow> shadow;
  std::optional<ViewPoint> position_offset;
  std::optional<Dimension> gap;
  std::optional<Dimension> band_gap;
  std::optional<Dimension> row_gap;
  std::optional<bool> enabled;
  std::optional<Dimension> width;
  std::optional<Dimension> offset;
  std::optional<float> height_ratio;
  std::optional<ViewImage> prev_image;
  std::optional<ViewImage> next_image;
  std::optional<std::string> prev_char;
  std::optional<std::string> next_char;
  std::optional<Dimension> line_spacing;
  std::optional<Dimension> col_gap;
  std::optional<Dimension> title_gap;
  Boxed<ViewNode> selected;
  Boxed<ViewNode> hover;
  Boxed<ViewNode> disabled;
  friend bool operator==(const ViewNode&, const ViewNode&) = default;
};

struct ToolbarModeStates {
  ViewNode chinese;
  ViewNode english;
  friend bool operator==(const ToolbarModeStates&, const ToolbarModeStates&) = default;
};

struct ToolbarButton {
  ViewFill background;
  std::optional<ThemeColor> color;
  ViewBorder border;
  std::optional<ToolbarModeStates> mode;
  friend bool operator==(const ToolbarButton&, const ToolbarButton&) = default;
};

struct ToolbarSettings {
  ViewFill background;
  ViewFill icon;
  ViewFill hole;
  friend bool operator==(const ToolbarSettings&, const ToolbarSettings&) = default;
};

struct ToolbarViews {
  ViewFill background;
  ViewBorder border;
  std::optional<Dimension> height;
  std::optional<Dimension> grip_width;
  std::optional<Dimension> button_width;
  std::optional<Dimension> button_padding;
  std::optional<Dimension> button_radius;
  ViewNode grip;
  ToolbarButton button;
  ToolbarSettings settings;
  friend bool operator==(const ToolbarViews&, const ToolbarViews&) = default;
};

struct MenuViews {
  ViewNode root;
  ViewNode item;
  ViewNode separator;
  std::optional<Dimension> min_width;
  friend bool operator==(const MenuViews&, const MenuViews&) = default;
};

// The view slots; ten always present, five optional.
struct Views {
  ViewNode window;
  ViewNode preedit_bar;
  ViewNode candidate_list;
  ViewNode item;
  ViewNode index;
  ViewNode text;
  ViewNode comment;
  ViewNode accent_bar;
  ViewNode footer_bar;
  ViewNode mode_label;
  std::optional<ViewNode> status;
  std::optional<ViewNode> tooltip;
  std::optional<ViewNode> toast;
  std::optional<ToolbarViews> toolbar;
  std::optional<MenuViews> menu;
  friend bool operator==(const Views&, const Views&) = default;
};

struct Meta {
  std::string name;
  std::string version;
  std::string author;
  int32_t order = 0;
  friend bool operator==(const Meta&, const Meta&) = default;
};

// Every field optional; the defaults are applied when the theme is resolved.
struct Behavior {
  std::optional<int32_t> font_size;
  std::optional<bool> always_show_pager;
  std::optional<bool> show_page_number;
  std::optional<bool> hide_pager;
  std::optional<int32_t> vertical_max_width;
  std::optional<std::string> pager_align;
  friend bool operator==(const Behavior&, const Behavior&) = default;
};

using ResourceMap = std::unordered_map<std::string, ThemeColor>;

struct Theme {
  Meta meta;
  std::optional<std::string> base;
  std::shared_ptr<const toml::node> colors;  // any TOML value, or null; only a table gives a palette
  std::optional<Views> views;
  std::optional<Behavior> behavior;
  ResourceMap resources;
};

}  // namespace kavelune::theme
