/*
 * Checks the command line decision with a table of argument lists, and the help and version texts
 * against their literal wording. Neither test starts the service or runs a subcommand.
 */
#include "apps/service/entry.h"

#include <gtest/gtest.h>

#include "apps/service/version.h"

namespace kavelune::service {
namespace {

using Args = std::vector<std::string>;

// A new subcommand word needs a row here. The rows also fix that an unknown or differently cased
// word falls back to RunService, and that the flag is found at any position.
TEST(DecideEntry, MatchesFirstWordsExactly) {
  struct Case {
    Args args;
    EntryAction action;
    bool restarted;
    Args rest;
  };
  for (const auto& c : std::initializer_list<Case>{
           {{"kv"}, EntryAction::RunService, false, {}},
           {{"kv", "--restarted"}, EntryAction::RunService, true, {}},
           {{"kv", "foo", "--restarted"}, EntryAction::RunService, true, {}},
           {{"--restarted"}, EntryAction::RunService, true, {}},  // even as the program path
           {{"kv", "Config"}, EntryAction::RunService, false, {}},
           {{"kv", "-h"}, EntryAction::Usage, false, {}},
           {{"kv", "help"}, EntryAction::Usage, false, {}},
           {{"kv", "--help"}, EntryAction::Usage, false, {}},
           {{"kv", "-V"}, EntryAction::Version, false, {}},
           {{"kv", "--version"}, EntryAction::Version, false, {}},
           {{"kv", "restart", "extra"}, EntryAction::Restart, false, {"extra"}},
           {{"kv", "config", "get", "ui.theme"}, EntryAction::Config, false, {"get", "ui.theme"}},
           {{"kv", "schema"}, EntryAction::Schema, false, {}},
           {{"kv", "dict"}, EntryAction::Dict, false, {}},
           {{"kv", "phrase"}, EntryAction::Phrase, false, {}},
           {{"kv", "backup", "--restarted"}, EntryAction::Backup, true, {"--restarted"}},
       }) {
    const EntryDecision d = decide_entry(c.args);
    // The rows share these three checks, so the printed arguments tell which one failed.
    EXPECT_EQ(d.action, c.action) << testing::PrintToString(c.args);
    EXPECT_EQ(d.restarted, c.restarted) << testing::PrintToString(c.args);
    EXPECT_EQ(d.subcommand_args, c.rest) << testing::PrintToString(c.args);
  }
}

TEST(EntryTexts, UsageAndVersion) {
  const std::string usage = usage_text();
  // The version number is spelled out here and in the version line below, so a new version has to
  // change both.
  EXPECT_TRUE(usage.starts_with("KaveluneInput 输入法服务 v0.110.3\n\n用法: kavelune_input [子命令]"));
  EXPECT_TRUE(usage.ends_with("\n\n各子命令详细用法: kavelune_input <子命令> help\n"));
  // Five line ends up to the subcommand heading, seven subcommand lines, a blank one and the
  // closing hint: 5 + 7 + 2 = 14.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 14);
  EXPECT_EQ(version_line(), std::string("kavelune_input 0.110.3 (build ") + kBuildTime + " git:" + kGitCommit + ")\n");
}

}  // namespace
}  // namespace kavelune::service
