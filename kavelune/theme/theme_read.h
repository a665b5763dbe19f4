// kavelune/theme/theme_read.h: the typed reading of a theme document.
//
// Every record is read from a table (keys matched exactly, visited in ascending byte order,
// keys the record does not name skipped unread, absent keys at their defaults) or from an array
// of its field values in declared order, where a missing trailing field is accepted only when it
// has a real default. The first failure ends the reading; its key path runs from the value the
// reader was given to the failing value, and the message names it.
#pragma once

#include "kavelune/base/toml_fwd.h"

#include "kavelune/theme/theme_error.h"
#include "kavelune/theme/theme_model.h"

namespace kavelune::theme {

// A number (Dp), or a string with an optional "dp", "px" or "%" suffix.
ThemeResult<Dimension> read_dimension(const toml::node& node);
// Never fails: a value that is neither a string nor a table is a Single with an empty text.
ThemeColor read_theme_color(const toml::node& node);

// The whole document (the merged, normalised root table).
ThemeResult<Theme> read_theme(const toml::node& root);
ThemeResult<Meta> read_meta(const toml::node& node);
ThemeResult<Behavior> read_behavior(const toml::node& node);
ThemeResult<Views> read_views(const toml::node& node);
ThemeResult<ViewNode> read_view_node(const toml::node& node);
ThemeResult<ToolbarViews> read_toolbar_views(const toml::node& node);
ThemeResult<MenuViews> read_menu_views(const toml::node& node);
ThemeResult<ToolbarButton> read_toolbar_button(const toml::node& node);
ThemeResult<ToolbarSettings> read_toolbar_settings(const toml::node& node);
ThemeResult<ToolbarModeStates> read_toolbar_mode_states(const toml::node& node);
ThemeResult<ViewFill> read_view_fill(const toml::node& node);
ThemeResult<ViewBorder> read_view_border(const toml::node& node);
ThemeResult<ViewImage> read_view_image(const toml::node& node);
ThemeResult<ViewGradient> read_view_gradient(const toml::node& node);
ThemeResult<ViewGradientStop> read_view_gradient_stop(const toml::node& node);
ThemeResult<ViewShadow> read_view_shadow(const toml::node& node);
ThemeResult<ViewEdges> read_view_edges(const toml::node& node);
ThemeResult<ViewPoint> read_view_point(const toml::node& node);
ThemeResult<ViewSize> read_view_size(const toml::node& node);

}  // namespace kavelune::theme
