// kavelune/theme/palette.h: the palette step, from a theme's `colors` table to the colours of
// the light or the dark palette.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "kavelune/base/toml_fwd.h"

#include "kavelune/theme/color.h"

namespace kavelune::theme {

using VisitingSet = std::unordered_set<std::string>;

// The colour of `name` in `colors`, following references to other names and light/dark pairs;
// a resolved colour is stored in `palette`. Names on a reference cycle, or leading into one,
// get none. Follows a chain of any length without one call level per link.
std::optional<Rgba> resolve_palette_entry(std::string_view name, const toml::table& colors, bool dark,
                                          Palette& palette, VisitingSet& visiting);

// The colour of one palette value (a literal, a reference, or a pair).
std::optional<Rgba> palette_value_color(const toml::node& value, const toml::table& colors, bool dark,
                                        Palette& palette, VisitingSet& visiting);

// Every name of `colors` (when it is a table) resolved; null or any other value: empty.
Palette build_palette(const toml::node* colors, bool dark);

}  // namespace kavelune::theme
