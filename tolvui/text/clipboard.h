// tolvui/text/clipboard.h: the clipboard's text for the toolkit's text input.
#pragma once

#include <optional>
#include <string>

namespace tolvui {

// The clipboard's text; none when it holds none or cannot be read (a clipboard another program
// holds, data that cannot be locked).
std::optional<std::string> read_clipboard_text();

}  // namespace tolvui
