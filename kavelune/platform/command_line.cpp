/*
 * Splits a command line in one forward pass, with the index i carried from the program name, which
 * has simpler rules, on to the arguments. Each round of the outer loop skips blanks and yields one
 * argument.
 */
#include "kavelune/platform/command_line.h"

namespace kavelune::platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_windows_command_line(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  // The program name: quotes only group, backslashes are path separators.
  {
    std::string program;
    bool quoted = false;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (is_blank(c) && !quoted) {
        break;
      } else {
        program.push_back(c);
      }
    }
    // Pushed even when empty, so the result has at least one element: an empty line gives one
    // empty string.
    args.push_back(std::move(program));
  }
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (c == '\\') {
        size_t slashes = 0;
        while (i < line.size() && line[i] == '\\') {
          ++slashes;
          ++i;
        }
        // What a run of backslashes means depends on the character after it, so the run is counted
        // first. Three before a quote give 3 / 2 = 1 backslash and, the count being odd, a literal
        // quote.
        if (i < line.size() && line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
          // An even count leaves the quote to the next round, where it groups.
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // The quoted state stays on after a doubled quote, so "a""b" is the one argument a"b.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (is_blank(c) && !quoted) break;
      arg.push_back(c);
      ++i;
    }
    // Reached at a blank outside quotes or at the end of the line, so an unclosed quote takes the
    // rest, and "" still yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace kavelune::platform
