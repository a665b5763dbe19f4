/*
 * Runs a table of command lines through split_windows_command_line and compares whole argument
 * lists, so a missing or extra argument fails too.
 */
#include "kavelune/platform/command_line.h"

#include <gtest/gtest.h>

namespace kavelune::platform {
namespace {

using Args = std::vector<std::string>;

TEST(SplitWindowsCommandLine, FollowsTheRuntimeRules) {
  struct Case {
    std::string_view line;
    Args want;
  };
  // In the row p \\"a b\\" each pair of backslashes halves to one and its quote still groups, so
  // the blank stays inside the single argument \a b\. With three backslashes the quote becomes
  // text instead.
  for (const auto& c : std::initializer_list<Case>{
           {"", {""}},
           {"prog", {"prog"}},
           {"prog  a\t b ", {"prog", "a", "b"}},
           {R"("C:\Program Files\kv\kavelune_input.exe" --restarted)",
            {R"(C:\Program Files\kv\kavelune_input.exe)", "--restarted"}},
           {R"(C:\dir\prog.exe a\b c\\d)", {R"(C:\dir\prog.exe)", R"(a\b)", R"(c\\d)"}},
           {R"(p "a b" c)", {"p", "a b", "c"}},
           {R"(p a"b c"d)", {"p", "ab cd"}},
           {R"(p \"a\")", {"p", R"("a")"}},
           {R"(p \\"a b\\")", {"p", R"(\a b\)"}},
           {R"(p \\\"a)", {"p", R"(\"a)"}},
           {R"(p "a""b")", {"p", R"(a"b)"}},
           {R"(p "")", {"p", ""}},
           {R"(p "unterminated arg)", {"p", "unterminated arg"}},
           {"p 中文 \"路 径\"", {"p", "中文", "路 径"}},
           {R"("pro"g a)", {"prog", "a"}},
       }) {
    // Prints the line, as the rows share this one check and the loop goes on after a failure.
    EXPECT_EQ(split_windows_command_line(c.line), c.want) << c.line;
  }
}

}  // namespace
}  // namespace kavelune::platform
