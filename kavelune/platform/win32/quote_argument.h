// kavelune/platform/win32/quote_argument.h: building a command line that the C runtime splits
// back into the same arguments.
#pragma once

#include <string>
#include <string_view>

namespace kavelune::platform::win32 {

// Appends `arg` after a blank: quoted when it is empty or holds blanks or quotes, with the
// backslashes before a quote (and before the closing quote) doubled. Portable (no Win32 in it),
// in UTF-16 for a command line and in UTF-8 for a parameter text built on either build.
template <typename Char>
void append_quoted_as(std::basic_string<Char>& line, std::basic_string_view<Char> arg) {
  if (!line.empty()) line += Char(' ');
  const Char specials[] = {Char(' '), Char('\t'), Char('"'), Char(0)};
  if (!arg.empty() && arg.find_first_of(specials) == std::basic_string_view<Char>::npos) {
    line += arg;
    return;
  }
  line += Char('"');
  size_t backslashes = 0;
  for (Char ch : arg) {
    if (ch == Char('\\')) {
      ++backslashes;
      continue;
    }
    line.append(ch == Char('"') ? backslashes * 2 + 1 : backslashes, Char('\\'));
    backslashes = 0;
    line += ch;
  }
  line.append(backslashes * 2, Char('\\'));
  line += Char('"');
}

inline void append_quoted(std::wstring& line, std::wstring_view arg) { append_quoted_as<wchar_t>(line, arg); }
inline void append_quoted(std::string& line, std::string_view arg) { append_quoted_as<char>(line, arg); }

}  // namespace kavelune::platform::win32
