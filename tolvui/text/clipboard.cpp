#include "tolvui/text/clipboard.h"

#include "kavelune/platform/clipboard.h"

namespace tolvui {

std::optional<std::string> read_clipboard_text() {
  // The platform's reader checks every step (a failed lock included) and stops the text at
  // its first NUL.
  auto text = kavelune::platform::clipboard_text();
  if (!text || text->empty()) return std::nullopt;
  return std::move(*text);
}

}  // namespace tolvui
