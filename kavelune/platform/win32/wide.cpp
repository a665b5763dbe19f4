#include "kavelune/platform/win32/wide.h"

#include <cstdint>

#include "kavelune/base/utf8.h"
#include "kavelune/platform/win32/quote_argument.h"

namespace kavelune::platform::win32 {
static_assert(sizeof(wchar_t) == 2, "Win32 wide strings are UTF-16");

Result<std::wstring> to_wide(std::string_view utf8) {
  const size_t valid = valid_utf8_prefix(utf8);
  if (valid != utf8.size()) return fail("invalid UTF-8 at byte {}", valid);
  std::wstring out;
  out.reserve(utf8.size());
  for (char32_t c : decode_utf8(utf8)) {
    if (c < 0x10000) {
      out.push_back(static_cast<wchar_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    }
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
    append_utf8(out, c);
  }
  return out;
}

Result<std::wstring> command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::wstring line;
  append_quoted(line, program.native());
  for (const std::string& arg : args) {
    auto wide = to_wide(arg);
    if (!wide) return fail("invalid argument: {}", wide.error().message);
    append_quoted(line, *wide);
  }
  return line;
}

Result<std::wstring> shell_command_line(const std::filesystem::path& shell, std::string_view command) {
  auto wide = to_wide(command);
  if (!wide) return fail("invalid command: {}", wide.error().message);
  std::wstring line;
  append_quoted(line, shell.native());
  line += L" /S /C \"";
  line += *wide;
  line += L'"';
  return line;
}

}  // namespace kavelune::platform::win32
