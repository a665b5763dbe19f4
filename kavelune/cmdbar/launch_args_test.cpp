/*
 * Checks the argument quoting by round trips: lists are joined, split again and compared with what
 * went in. A table also fixes the exact quoted spellings. On Windows a further test runs lines
 * through CommandLineToArgvW, so that the platform splitter, the yardstick of the other tests, is
 * itself held to the system's result.
 */
#include "kavelune/cmdbar/launch_args.h"

#include <gtest/gtest.h>

#include "kavelune/platform/command_line.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "kavelune/platform/win32/wide.h"
#endif

namespace kavelune::cmdbar {
namespace {

TEST(WindowsArguments, QuoteSoTheSplitterGivesThemBack) {
  struct Case {
    std::string_view argument, quoted;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"plain", "plain"},
           {"", "\"\""},
           {"a b", "\"a b\""},
           {"tab\there", "\"tab\there\""},
           {"say \"hi\"", "\"say \\\"hi\\\"\""},
           {"C:\\dir\\", "C:\\dir\\"},
           {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
           {"a\\\"b", "\"a\\\\\\\"b\""},
           {"\\\\server\\share", "\\\\server\\share"},
           {"汉 字", "\"汉 字\""},
       }) {
    EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
  }
  // Either way round: quoted arguments split back unchanged, and a split line quotes to a line
  // that splits the same.
  const std::vector<std::string> args = {"", "a b", "x\\", "x\\\\\"", "\"", "\\\"\\", " \t ", "--page=dict", "a\\\\b c"};
  auto split = platform::split_windows_command_line("prog.exe " + join_windows_arguments(args));
  // Stops on an empty result, since begin() + 1 below needs the program name to step over.
  ASSERT_FALSE(split.empty());
  EXPECT_EQ(std::vector<std::string>(split.begin() + 1, split.end()), args);
  for (const std::string_view line : {R"(p a "b c" d\"e "f\\" g\\\"h)", R"(p "" "a""b" x\\\\"y z")"}) {
    const auto once = platform::split_windows_command_line(line);
    // Quoting may spell a line differently, so only the splits are compared; the name p is put
    // back so that both lists begin alike.
    const auto again = platform::split_windows_command_line(
        "p " + join_windows_arguments(std::vector<std::string>(once.begin() + 1, once.end())));
    EXPECT_EQ(again, once) << line;
  }
}

TEST(WindowsArguments, SettingsPageCannotAddOptions) {
  EXPECT_EQ(settings_program_arguments("dict", "--schema=wubi86 --type=shadow"),
            (std::vector<std::string>{"--page", "dict", "--schema=wubi86", "--type=shadow"}));
  // Two empty texts give no arguments at all, not a --page without its value.
  EXPECT_EQ(settings_program_arguments("", ""), std::vector<std::string>{});
  // A page text with spaces and quotes stays one argument once quoted.
  const auto args = settings_program_arguments("dict\" --evil \"x", "\"a b\"");
  // The page is taken whole, quotes included, while the extra text goes through the splitter and
  // loses its quotes.
  EXPECT_EQ(args, (std::vector<std::string>{"--page", "dict\" --evil \"x", "a b"}));
  const auto line = platform::split_windows_command_line("settings.exe " + join_windows_arguments(args));
  EXPECT_EQ(std::vector<std::string>(line.begin() + 1, line.end()), args);
}

#ifdef _WIN32
// The system's own splitter, as a started program sees its command line.
std::vector<std::string> system_split(std::string_view line) {
  const std::wstring wide = platform::win32::to_wide(line).value();
  int count = 0;
  // The pointer array and its strings share one allocation, so the texts are copied out before the
  // single LocalFree.
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(platform::win32::from_wide(argv[i]).value());
  LocalFree(argv);
  return out;
}

TEST(WindowsArguments, TheSystemSplitterAgreesBothWays) {
  const std::vector<std::string> args = {"", "a b", "x\\", "x\\\\\"", "\"", "\\\"\\", " \t ", "汉 字\\", "a\\\\b c"};
  auto split = system_split("prog.exe " + join_windows_arguments(args));
  ASSERT_FALSE(split.empty());
  EXPECT_EQ(std::vector<std::string>(split.begin() + 1, split.end()), args);
  // In these raw strings \t is a backslash and a t, not a tab.
  for (const std::string_view line : {R"(p a "b c" d\"e "f\\" g\\\"h)", R"(p x\\\\"y z" "t\ta")"}) {
    EXPECT_EQ(system_split(line), platform::split_windows_command_line(line)) << line;
  }
}
#endif

}  // namespace
}  // namespace kavelune::cmdbar
