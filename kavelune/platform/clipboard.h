// kavelune/platform/clipboard.h: the system clipboard's text. Builds without a system clipboard
// keep a text of this process instead, so that callers and their tests behave the same.
#pragma once

#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Replaces the clipboard's contents with `text`.
Result<void> set_clipboard_text(std::string_view text);
// The clipboard's text; empty when it holds no text.
Result<std::string> clipboard_text();

}  // namespace kavelune::platform
