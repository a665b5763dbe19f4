// kavelune/theme/theme_normalize.h: rewrites the flat layout and the short forms of a theme
// document into the canonical shape the typed reading accepts. Never fails: what it does not
// recognise passes through for the typed reading to judge. Each function rewrites in place.
#pragma once

#include <string_view>

#include "kavelune/base/toml_fwd.h"

namespace kavelune::theme {

// Moves every root key other than meta, base, views, colors, behavior and resources into
// `views` (replacing a `views` table the document had) and expands the short forms of the view
// slots it moves. A document that is not a table is left alone.
void normalize_theme_table(toml::node& document);

// The short forms of one view node, one fill, one image and one set of edges. The value under
// `key` of `parent` is rewritten; an absent key is left absent.
void normalize_view_node(toml::node& node);
void normalize_fill(toml::table& parent, std::string_view key);
void normalize_image(toml::node& node);
void normalize_edges(toml::table& parent, std::string_view key);

// The table under `key`, storing an empty table there first when the key is absent or holds
// something else.
toml::table& ensure_table_entry(toml::table& table, std::string_view key);

}  // namespace kavelune::theme
