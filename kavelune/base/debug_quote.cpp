#include "kavelune/base/debug_quote.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include "kavelune/base/utf8.h"

namespace kavelune {
namespace {

bool unprintable(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return true;
    default: return false;
  }
}

// Appends the escape of `c` and says so, or says it has none.
bool append_escape(std::string& out, char32_t c) {
  switch (c) {
    case U'"': out += "\\\""; return true;
    case U'\\': out += "\\\\"; return true;
    case U'\n': out += "\\n"; return true;
    case U'\r': out += "\\r"; return true;
    case U'\t': out += "\\t"; return true;
    case U'\0': out += "\\0"; return true;
    default: return false;
  }
}

}  // namespace

std::string debug_quoted(std::string_view text, QuoteForm form) {
  std::string out = "\"";
  if (form == QuoteForm::bytes) {
    for (const unsigned char c : text) {
      if (append_escape(out, c)) continue;
      if (c < 0x20 || c == 0x7f) {
        out += fmt::format("\\u{{{:x}}}", c);
      } else {
        out += static_cast<char>(c);
      }
    }
  } else {
    for (const char32_t c : decode_utf8(text)) {
      if (append_escape(out, c)) continue;
      if (unprintable(c)) {
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
      } else {
        append_utf8(out, c);
      }
    }
  }
  return out + "\"";
}

}  // namespace kavelune
