/*
 * Builds a quoted literal by putting each unit of the text through one escaping decision. The two
 * `chars` forms decode UTF-8 first and judge code points; the other forms judge single bytes, so a
 * multi-byte character is copied byte by byte. append_escape either writes an escape or returns
 * false, and then the caller copies the unit back in the encoding it came from.
 */
#include "kavelune/base/debug_quote.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include "kavelune/base/utf8.h"

namespace kavelune {
namespace {

// Space separators (ZS) are not in the list, so U+00A0 passes while U+2028 (ZL) is escaped.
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

// Whether `form` escapes `c` (past quotes and backslashes, which every form escapes).
bool form_escapes(QuoteForm form, char32_t c) {
  switch (form) {
    case QuoteForm::chars: return unprintable(c);
    case QuoteForm::quotes_and_backslashes: return false;
    default: return c < 0x20 || c == 0x7f;  // the ASCII controls
  }
}

// Appends the escape `form` gives `c` between `quote`s and says so, or says that `c` passes as it is.
bool append_escape(std::string& out, char32_t c, QuoteForm form, char32_t quote = U'"') {
  if (c == quote || c == U'\\') {
    out += '\\';
    out += static_cast<char>(c);
    return true;
  }
  if (!form_escapes(form, c)) return false;
  switch (c) {
    case U'\n': out += "\\n"; return true;
    case U'\r': out += "\\r"; return true;
    case U'\t': out += "\\t"; return true;
    case U'\0':
      if (form == QuoteForm::bytes_coded_nul) break;
      out += "\\0";
      return true;
    default: break;
  }
  out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
  return true;
}

}  // namespace

std::string debug_quoted(std::string_view text, QuoteForm form) {
  std::string out = "\"";
  if (form == QuoteForm::chars || form == QuoteForm::chars_ascii_controls) {
    for (const char32_t c : decode_utf8(text)) {
      if (!append_escape(out, c, form)) append_utf8(out, c);
    }
  } else {
    // As unsigned char, 0xC3 widens to 195; a signed char would widen to 0xFFFFFFC3.
    for (const unsigned char c : text) {
      if (!append_escape(out, c, form)) out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string debug_quoted_char(char c) {
  std::string out = "'";
  const auto byte = static_cast<unsigned char>(c);
  if (!append_escape(out, byte, QuoteForm::bytes, U'\'')) out += c;
  return out + "'";
}

}  // namespace kavelune
