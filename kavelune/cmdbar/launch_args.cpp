#include "kavelune/cmdbar/launch_args.h"

#include "kavelune/platform/command_line.h"

namespace kavelune::cmdbar {

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n+1 backslashes before a quote give n backslashes and the quote itself.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Before the closing quote every backslash is doubled, so that none escapes it.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string join_windows_arguments(const std::vector<std::string>& arguments) {
  std::string out;
  for (const std::string& argument : arguments) {
    if (!out.empty()) out += ' ';
    out += quote_windows_argument(argument);
  }
  return out;
}

std::vector<std::string> settings_program_arguments(std::string_view page, std::string_view extra) {
  std::vector<std::string> out;
  if (!page.empty()) {
    out.emplace_back("--page");
    out.emplace_back(page);
  }
  if (!extra.empty()) {
    // The splitter reads a program name first; give it one so that the text is all arguments.
    std::vector<std::string> split = platform::split_windows_command_line("x " + std::string(extra));
    for (size_t i = 1; i < split.size(); ++i) out.push_back(std::move(split[i]));
  }
  return out;
}

}  // namespace kavelune::cmdbar
