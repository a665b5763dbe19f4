#include "kavelune/platform/win32/wide.h"

#include <cstdint>

namespace kavelune::platform::win32 {
namespace {

static_assert(sizeof(wchar_t) == 2, "Win32 wide strings are UTF-16");

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Result<std::wstring> to_wide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    size_t need;
    char32_t c;
    char32_t min;  // smallest value this length may carry, to refuse overlong forms
    if (b0 < 0x80) {
      need = 0, c = b0, min = 0;
    } else if ((b0 & 0xE0) == 0xC0) {
      need = 1, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      need = 2, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      need = 3, c = b0 & 0x07, min = 0x10000;
    } else {
      return fail("invalid UTF-8 at byte {}", i);
    }
    if (utf8.size() - i <= need) return fail("invalid UTF-8 at byte {}", i);
    for (size_t k = 1; k <= need; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if (!is_continuation(b)) return fail("invalid UTF-8 at byte {}", i);
      c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return fail("invalid UTF-8 at byte {}", i);
    if (c < 0x10000) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    }
    i += need + 1;
  }
  return out;
}

Result<std::string> from_wide(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = static_cast<uint16_t>(utf16[i]);
    if (c >= 0xDC00 && c <= 0xDFFF) return fail("unpaired surrogate at position {}", i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      const char32_t low = i + 1 < utf16.size() ? static_cast<uint16_t>(utf16[i + 1]) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired surrogate at position {}", i);
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace kavelune::platform::win32
