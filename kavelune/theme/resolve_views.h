// kavelune/theme/resolve_views.h: from the typed views and the palette to the resolved views,
// with the colour roles filling the colours a theme leaves out. Nothing here fails: a colour
// that cannot be resolved is a warning under "kavelune_theme::resolve" and gives its role or
// nothing.
#pragma once

#include <optional>

#include "kavelune/theme/resolved_theme.h"
#include "kavelune/theme/theme_model.h"

namespace kavelune::theme {

// "transparent", a "${name}" reference into the palette, or a hexadecimal literal; empty text
// gives none silently.
std::optional<Rgba> resolve_color_value(const std::optional<ThemeColor>& color, const Palette& palette,
                                        bool dark);

ResolvedImage resolve_image(const ViewImage& image, const Palette& palette, bool dark);

// One node with its three roles (already looked up); its states are left without value.
ResolvedNode resolve_node(const ViewNode& node, const Palette& palette, bool dark, std::optional<Rgba> bg,
                          std::optional<Rgba> border, std::optional<Rgba> text);

// A state node exists when it changes something visible or a role colour is given.
std::optional<ResolvedNode> resolve_state_node(const Boxed<ViewNode>& state, const Palette& palette, bool dark,
                                               std::optional<Rgba> bg, std::optional<Rgba> text);

ResolvedViews resolve_views(const Views& views, const Palette& palette, bool dark);

}  // namespace kavelune::theme
