/*
 * Converts UTF-8 to UTF-16 one code point at a time, stopping before the first that would exceed
 * the limit.
 */
#include "tolvui/platform/utf16_cut.h"

#include "kavelune/base/utf8.h"

namespace tolvui::platform {

std::u16string utf16_cut(std::string_view utf8, size_t max_units) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const kavelune::CodePointAt c = kavelune::code_point_at(utf8, i);
    i += c.length;
    const size_t units = c.value > 0xFFFF ? 2 : 1;
    if (out.size() + units > max_units) break;
    if (units == 2) {
      // For U+1F600, v is 0xF600, giving the pair 0xD83D 0xDE00.
      const char32_t v = c.value - 0x10000;
      out += char16_t(0xD800 + (v >> 10));
      out += char16_t(0xDC00 + (v & 0x3FF));
    } else {
      out += char16_t(c.value);
    }
  }
  return out;
}

}  // namespace tolvui::platform
