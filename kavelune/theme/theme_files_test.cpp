/*
 * Exercises finding a theme folder, loading a table over its base chain, merging two tables and
 * parsing a single text. Tests that need files build their own ThemeRootsFixture, write theme
 * texts into it and pass its roots to the loader, so no state is shared between tests. Expected
 * tables are written as TOML and parsed before the comparison. An error is compared whole where
 * its text is known in advance, and by its start where the rest comes from a reader or lists the
 * fixture's roots.
 */
#include "kavelune/theme/theme_files.h"

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/theme/theme_testing.h"

namespace kavelune::theme {
namespace {

using testing::parse;
using testing::ThemeRootsFixture;

// toml++ table equality looks at keys and values, not at source positions, so tables parsed from
// different texts can be equal.
bool same(const toml::table& a, const toml::table& b) { return a == b; }

TEST(FindThemeDir, UserRootHidesTheInstalledCopyAndSaysSo) {
  ThemeRootsFixture fx(2);
  const auto user = fx.write("ink", "");
  fx.write("ink", "", 1);
  const auto installed_only = fx.write("plain", "", 1);
  // Must exist before the first lookup, because the line about the hidden copy is logged during
  // that call.
  kavelune::testing::LogCapture log;
  EXPECT_EQ(find_theme_dir(fx.roots(), "ink"), user);
  EXPECT_TRUE(log.has("kavelune_theme::theme: 用户覆盖生效[theme]: ink → " + path_to_utf8(user)));
  // Only the second root holds this one, so the search has to go on past a root without it.
  EXPECT_EQ(find_theme_dir(fx.roots(), "plain"), installed_only);
  EXPECT_EQ(find_theme_dir(fx.roots(), "absent"), std::nullopt);
}

TEST(FindThemeDir, NamesThatAreNotOneFolderFindNothing) {
  ThemeRootsFixture fx;
  fx.write("ink", "");
  std::error_code ignored;  // Windows refuses a folder of that name; elsewhere it exists
  std::filesystem::create_directories(fx.roots()[0] / "CON", ignored);
  // "ink" and "../root0/ink" lead to the same real folder, so a lookup that merely joined root and
  // name would find some of these. "nul.txt" shows that a device name counts with an extension
  // too.
  for (std::string_view name : {"", ".", "..", "..\\ink", "../root0/ink", "C:ink", "ink/", "CON", "nul.txt"}) {
    EXPECT_EQ(find_theme_dir(fx.roots(), name), std::nullopt) << name;
  }
  // The plain name is still found, so the refusals above come from the names and not from an empty
  // root.
  EXPECT_TRUE(find_theme_dir(fx.roots(), "ink"));
}

TEST(LoadThemeTable, ReportsMissingThemesWithTheRootsListed) {
  const std::vector<std::filesystem::path> none;
  EXPECT_EQ(load_theme_table(none, "x").error().message, "theme 'x' not found in []");
  // Neither folder has to exist. The message quotes each root and escapes backslashes and quotes
  // inside it.
  const std::vector<std::filesystem::path> two{"C:\\a b\\themes", "/usr/share/\"q\""};
  EXPECT_EQ(load_theme_table(two, "x").error().message,
            R"(theme 'x' not found in ["C:\\a b\\themes", "/usr/share/\"q\""])");
}

TEST(LoadThemeTable, ReportsUnreadableAndMalformedFiles) {
  ThemeRootsFixture fx;
  // The byte 0xff never occurs in UTF-8, so this file fails as a read error, while the next two
  // fail as parse errors.
  const auto bad_utf8 = fx.write("bytes", "a = \"\xff\"");
  const auto bad_toml = fx.write("syntax", "a = ");
  // Seventy balanced brackets: valid TOML apart from passing the limit of 64.
  const auto deep = fx.write("deep", "a = " + std::string(70, '[') + std::string(70, ']'));
  // Here `theme.toml` is itself a folder. The theme counts as found, and the failure comes from
  // reading it.
  std::filesystem::create_directories(fx.roots()[0] / "folder" / "theme.toml");
  EXPECT_TRUE(load_theme_table(fx.roots(), "bytes").error().message.starts_with(
      "read theme " + path_to_utf8(bad_utf8 / "theme.toml") + ": "));
  EXPECT_TRUE(load_theme_table(fx.roots(), "syntax").error().message.starts_with(
      "parse theme " + path_to_utf8(bad_toml / "theme.toml") + ": "));
  EXPECT_EQ(load_theme_table(fx.roots(), "deep").error().message,
            "parse theme " + path_to_utf8(deep / "theme.toml") + ": tables and arrays nested deeper than 64 levels");
  EXPECT_TRUE(load_theme_table(fx.roots(), "folder").error().message.starts_with("read theme "));
}

TEST(LoadThemeTable, MergesTheBaseChainOverlayFirst) {
  ThemeRootsFixture fx;
  // A base naming the theme itself ends the chain here. Going up, "mid" replaces `colors.bg` but
  // keeps the inherited `text`, its list [3] replaces [1, 2] whole, and the string `item` of "top"
  // replaces the table that held `padding`. The merged `base` is that of "top".
  fx.write("root", "base = 'root'\ncolors = { bg = '#000000', text = '#111111' }\nitem.padding = 1\nlist = [1, 2]\n");
  fx.write("mid", "base = 'root'\ncolors.bg = '#222222'\nlist = [3]\n");
  fx.write("top", "base = 'mid'\nitem = 'flat'\n");
  const auto merged = load_theme_table(fx.roots(), "top");
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_TRUE(same(*merged, parse("base = 'mid'\ncolors = { bg = '#222222', text = '#111111' }\n"
                                  "item = 'flat'\nlist = [3]\n")));
}

TEST(LoadThemeTable, BaseValuesThatDoNotInherit) {
  ThemeRootsFixture fx;
  fx.write("other", "x = 1\n");
  // An empty base, the theme's own name and a non-string each end the chain without an error, and
  // the `base` key stays in the table as written.
  for (std::string_view text : {"base = ''\n", "base = 'self'\n", "base = 3\n"}) {
    fx.write("self", text);
    const auto table = load_theme_table(fx.roots(), "self");
    ASSERT_TRUE(table) << text;
    EXPECT_TRUE(same(*table, parse(text))) << text;
  }
}

TEST(LoadThemeTable, ABaseThatLeavesTheRootsIsRefusedAndTheThemeStillLoads) {
  ThemeRootsFixture fx;
  fx.write("secret", "leak = true\n");
  // The path leads to a real theme in the same root, so following it would bring `leak` into the
  // table.
  fx.write("t", "base = '../root0/secret'\nown = 1\n");
  kavelune::testing::LogCapture log;
  const auto table = load_theme_table(fx.roots(), "t");
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->contains("leak"));
  EXPECT_TRUE(log.has("主题 base 名称非法，已忽略: t → ../root0/secret"));
}

TEST(LoadThemeTable, ChainsStopAtNineThemesAndCyclesEndWithAnError) {
  ThemeRootsFixture fx;
  // Each theme names the next and t10 ends the chain. Starting at t2, t10 sits at depth 8, the
  // last one allowed; starting at t1 it would sit at depth 9.
  for (int i = 0; i < 10; ++i) fx.write("t" + std::to_string(i), "base = 't" + std::to_string(i + 1) + "'\n");
  fx.write("t10", "");
  EXPECT_TRUE(load_theme_table(fx.roots(), "t2"));  // t2 .. t10: nine themes
  EXPECT_EQ(load_theme_table(fx.roots(), "t1").error().message, "theme base chain too deep (cycle?) at t10");

  fx.write("a", "base = 'b'\n");
  fx.write("b", "base = 'a'\n");
  // In the cycle "a" falls on even depths and "b" on odd ones, so the refused depth 9 names "b".
  EXPECT_EQ(load_theme_table(fx.roots(), "a").error().message, "theme base chain too deep (cycle?) at b");

  // A missing base fails the whole load, and the error names the base, not the theme asked for.
  fx.write("orphan", "base = 'gone'\n");
  EXPECT_TRUE(load_theme_table(fx.roots(), "orphan").error().message.starts_with("theme 'gone' not found in ["));
}

TEST(MergeThemeTables, TablesMergeByKeyAndEverythingElseReplaces) {
  struct Case {
    std::string_view base, overlay, want;
  };
  // The third and fourth cases show that a table and a string replace each other in both
  // directions; nothing of the base's value is kept.
  for (const Case& c : std::initializer_list<Case>{
           {"a.b = 1\na.c = 2", "a.c = 3", "a.b = 1\na.c = 3"},
           {"a = [1, 2]", "a = [3]", "a = [3]"},
           {"colors = { bg = '#fff' }", "colors = 'none'", "colors = 'none'"},
           {"colors = 'none'", "colors.bg = '#fff'", "colors.bg = '#fff'"},
           {"x.y.z = 1", "x.y.w = 2\nn = 1", "x.y.z = 1\nx.y.w = 2\nn = 1"},
       }) {
    EXPECT_TRUE(same(merge_theme_tables(parse(c.base), parse(c.overlay)), parse(c.want))) << c.overlay;
  }
}

TEST(ParseThemeDocument, KeysComeInByteOrderAndRepeatsAreRefused) {
  // Order follows the bytes, not the text: "A" is 0x41, "a" is 0x61, and the Chinese key starts
  // with 0xe4, so it comes last.
  const auto table = parse_theme_document("zeta = 1\n\"\xe4\xb8\xad\" = 2\nAlpha = 3\nalpha = 4\n");
  ASSERT_TRUE(table);
  std::vector<std::string> keys;
  for (const auto& [key, value] : *table) keys.emplace_back(key.str());
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "alpha", "zeta", "\xe4\xb8\xad"}));
  EXPECT_FALSE(parse_theme_document("a = 1\na = 2\n"));
  // Characters that toml++'s own tables once left undefined where white space may stand.
  for (std::string_view text : {"a = 1\u3001\n", "a = [4, \u0262]\n", "a = 1\ufefe\n", "\u00a1 = 1\n"}) {
    EXPECT_FALSE(parse_theme_document(text)) << text;
  }
  // Opening the same table twice is an error even though the keys inside differ.
  EXPECT_FALSE(parse_theme_document("[t]\nx = 1\n[t]\ny = 2\n"));
}

}  // namespace
}  // namespace kavelune::theme
