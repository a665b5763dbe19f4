// tolvui/platform/utf16_cut.h: a text for a fixed-size UTF-16 field (the tray icon's tooltip of
// 127 units, its balloon title of 63 and text of 255).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvui::platform {

// The text in UTF-16 (ill-formed UTF-8 repaired with U+FFFD), cut to at most `max_units` code
// units without splitting a surrogate pair: a character that does not fit whole is left out.
std::u16string utf16_cut(std::string_view utf8, size_t max_units);

}  // namespace tolvui::platform
