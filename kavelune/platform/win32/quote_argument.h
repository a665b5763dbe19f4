// kavelune/platform/win32/quote_argument.h: building a command line that the C runtime splits
// back into the same arguments.
#pragma once

#include <string>
#include <string_view>

namespace kavelune::platform::win32 {

// Appends `arg` after a blank: quoted when it is empty or holds blanks or quotes, with the
// backslashes before a quote (and before the closing quote) doubled.
inline void append_quoted(std::wstring& line, std::wstring_view arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring_view::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t ch : arg) {
    if (ch == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(ch == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += ch;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace kavelune::platform::win32
