// kavelune/platform/clipboard.h: the system clipboard's text. Builds without a system clipboard
// keep a text of this process instead, so that callers and their tests behave the same.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kavelune/base/result.h"

namespace kavelune::platform {

// Replaces the clipboard's contents with `text`.
Result<void> set_clipboard_text(std::string_view text);
// The clipboard's text; empty when it holds no text.
Result<std::string> clipboard_text();

// Presses the virtual keys in order and releases them in reverse, as one chord typed into the
// focused window. An error when the system took none or only part of it.
Result<void> send_key_chord(std::span<const uint16_t> virtual_keys);

}  // namespace kavelune::platform
