/*
 * Feeds TOML texts to parse_manifest and checks the record or the message that comes back.
 * Accepted texts are compared field by field, refused ones by a piece of the message, and two
 * tests pin whole messages: the drawn error position and the UTF-8 refusals. Many texts grow out
 * of one valid [app] block, with more put after it by with_app or before it by root_keys, so what
 * fails is the part a row adds or alters.
 */
#include "apps/uninstall/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kavelune::uninstall {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kApp =
    "[app]\nid = \"Kv\"\ndisplay_name = \"Kv Input\"\nversion = \"1.0\"\npublisher = \"P\"\nmain_exe = \"kv.exe\"\n";

std::string with_app(std::string_view extra) { return std::string(kApp) + std::string(extra); }
// Keys of the root table must come before the first header.
std::string root_keys(std::string_view keys) { return std::string(keys) + std::string(kApp); }

TEST(ParseManifest, TheSmallestManifestTakesEveryDefault) {
  // An unknown table such as [extra] is passed over, not refused.
  auto m = parse_manifest(with_app("[extra]\nx = 1\n"));
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->app.id, "Kv");
  EXPECT_EQ(m->ui.uninstall_win, (WinSize{480, 440}));
  EXPECT_EQ(m->ui.install_win, (WinSize{520, 490}));
  EXPECT_EQ(m->app.portable_marker, "portable_mode");
  EXPECT_EQ(m->paths.install, "%ProgramFiles%\\{id}");
  EXPECT_TRUE(m->app.process_names.empty());
  EXPECT_FALSE(m->datadir);
  EXPECT_FALSE(m->localdata);
}

TEST(ParseManifest, MapsTheOtherFormsOfTheSections) {
  struct Case {
    std::string text;
    // Runs only on a parsed record. An ASSERT inside it leaves the lambda, not the test, so the
    // rows after it still run.
    std::function<void(const AppManifest&)> check;
  };
  // A struct is also read from an array, its elements taken in field order: [600, 400] gives w =
  // 600 and h = 400. A date counts as a table without a known key, so ui = 1979-05-27 parses and
  // leaves the default width of 480. The parser sets no lower bound on a size: -5 comes through as
  // it is.
  for (const Case& c : std::vector<Case>{
           {with_app("[ui]\nuninstall_win = [600, 400]\n"),
            [](const AppManifest& m) { EXPECT_EQ(m.ui.uninstall_win, (WinSize{600, 400})); }},
           {root_keys("ui = [{ w = 600, h = 400 }]\n"),
            [](const AppManifest& m) {
              // The array's one element fills install_win; uninstall_win has no element and keeps
              // its default.
              EXPECT_EQ(m.ui.install_win, (WinSize{600, 400}));
              EXPECT_EQ(m.ui.uninstall_win, (WinSize{480, 440}));
            }},
           {root_keys("ui = 1979-05-27\n"), [](const AppManifest& m) { EXPECT_EQ(m.ui.uninstall_win.w, 480); }},
           {with_app("[ui]\nuninstall_win = { w = -5, h = 1 }\n"),
            [](const AppManifest& m) { EXPECT_EQ(m.ui.uninstall_win.w, -5); }},
           {with_app("[autostart]\n[[shortcut]]\ntarget = \"t\"\n[[shortcut]]\ntarget = \"u\"\nlocation = { desktop = {} }\n"),
            [](const AppManifest& m) {
              ASSERT_TRUE(m.autostart);
              EXPECT_TRUE(m.autostart->enabled);
              ASSERT_EQ(m.shortcut.size(), 2u);
              // Without a location the start menu is taken. In the table form the key names the
              // place, so { desktop = {} } means the desktop.
              EXPECT_EQ(m.shortcut[0].location, ShortcutLocation::StartMenu);
              EXPECT_EQ(m.shortcut[1].location, ShortcutLocation::Desktop);
            }},
           {with_app("[datadir]\n"),
            [](const AppManifest& m) {
              // An empty [datadir] differs from a missing one: the section is set and takes the
              // default file name.
              ASSERT_TRUE(m.datadir);
              EXPECT_EQ(m.datadir->conf_file, "datadir.conf");
            }},
       }) {
    auto m = parse_manifest(c.text);
    ASSERT_TRUE(m) << c.text << "\n" << m.error().message;
    c.check(*m);
  }
}

TEST(ParseManifest, FailsWithTheReadersDescription) {
  struct Case {
    std::string text;
    std::string want;
  };
  // The replace calls cut by the length of the quoted value, quotes included: 3 for "P", 4 for
  // "Kv", 10 for "Kv Input". An offset found in kApp holds in the copy because with_app keeps kApp
  // at the front. 3000000000 is an integer above the i32 limit of 2147483647, hence an invalid
  // value, while 400.5 is of the wrong type. The length in a message need not be the array's: four
  // strings for app are reported as 5.
  for (const Case& c : std::vector<Case>{
           {"[other]\n", "missing field `app`"},
           {"[app]\nid = \"a\"\ndisplay_name = \"b\"\nversion = \"1\"\npublisher = \"p\"\n", "missing field `main_exe`"},
           {with_app("").replace(kApp.find("\"P\""), 3, "1"), "invalid type: integer `1`, expected a string"},
           {with_app("").append("process_names = \"a\"\n"), "invalid type: string \"a\", expected a sequence"},
           {with_app("[ui]\nuninstall_win = { w = 600 }\n"), "missing field `h`"},
           {with_app("[ui]\nuninstall_win = { w = 600, h = 400.5 }\n"),
            "invalid type: floating point `400.5`, expected i32"},
           {with_app("[ui]\nuninstall_win = { w = 3000000000, h = 1 }\n"),
            "invalid value: integer `3000000000`, expected i32"},
           {with_app("[ui]\nuninstall_win = [600]\n"), "invalid length 1, expected struct WinSize with 2 elements"},
           {"app = [\"x\", \"X\", \"1.0\", \"P\"]\n", "invalid length 5, expected struct AppInfo with 16 elements"},
           {"app = 1979-05-27\n", "missing field `id`"},
           {"app = 5\n", "invalid type: integer `5`, expected struct AppInfo"},
           {with_app("[[shortcut]]\ntarget = \"t\"\nlocation = \"Desktop\"\n"),
            "unknown variant `Desktop`, expected `start_menu` or `desktop`"},
           {with_app("[[shortcut]]\ntarget = \"t\"\nlocation = {}\n"), "wanted exactly 1 element, found 0 elements"},
           {with_app("[[shortcut]]\ntarget = \"t\"\nlocation = 3\n"), "wanted string or table"},
           {with_app("[[shortcut]]\ntarget = \"t\"\nlocation = { desktop = 1 }\n"), "expected table, found integer"},
           {with_app("[font]\nfile = \"f\"\n"), "invalid type: map, expected a sequence"},
           {root_keys("font = [1]\n"), "invalid type: integer `1`, expected struct FontInfo"},
           {with_app("[ime]\nprofile_guid = \"g\"\n"), "missing field `clsid`"},
           {root_keys("ime = [\"a\", \"b\"]\n"), "invalid length 2, expected struct ImeInfo with 7 elements"},
           {with_app("[ime]\nclsid = \"c\"\nprofile_guid = \"g\"\nlang_id = 2052\ndll_x64 = \"d\"\n"),
            "invalid type: integer `2052`, expected a string"},
           {with_app("x = = 1\n"), "TOML parse error at line 7"},
           // Names that become keys and paths must not reach another key or folder.
           {std::string(kApp).replace(kApp.find("\"Kv\""), 4, "\"\""), "expected a name without path separators"},
           {std::string(kApp).replace(kApp.find("\"Kv Input\""), 10, "\"..\\\\Other\""),
            "expected a name without path separators"},
           {with_app("").append("process_names = [\"kv', 'explorer\"]\n"), "expected a process name"},
           {with_app("").append("acl_dlls = [\"..\\\\..\\\\Windows\\\\x.dll\"]\n"), "expected a file name without a folder"},
       }) {
    auto m = parse_manifest(c.text);
    // Fatal, since the error may be read only where there is no record.
    ASSERT_FALSE(m) << c.text;
    EXPECT_THAT(m.error().message, HasSubstr(c.want)) << c.text;
    // Refused names and paths carry the same prefix as syntax errors, so this holds for each row.
    EXPECT_THAT(m.error().message, ::testing::StartsWith("Failed to parse manifest: "));
  }
}

TEST(ParseManifest, ShowsWhereTheFaultIs) {
  auto m = parse_manifest(with_app("[ui]\nuninstall_win = { w = 600, h = 400.5 }\n"));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message,
            "Failed to parse manifest: TOML parse error at line 8, column 32\n"
            "  |\n"
            "8 | uninstall_win = { w = 600, h = 400.5 }\n"
            "  |                                ^^^^^\n"
            "invalid type: floating point `400.5`, expected i32\n");
}

// The encoding has a message prefix of its own, apart from the TOML errors. Indexes count bytes
// from 0: 0xFF, which can begin no sequence, follows two letters and is at 2. 0xE4 opens a
// sequence of three bytes; text that ends after two is called incomplete, while an x in the third
// place makes the two bytes before it invalid.
TEST(ParseManifest, RefusesBytesThatAreNotUtf8) {
  struct Case {
    std::string bytes;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"ab\xff", "Manifest is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
           {"a\xe4\xb8", "Manifest is not valid UTF-8: incomplete utf-8 byte sequence from index 1"},
           {"a\xe4\xb8x", "Manifest is not valid UTF-8: invalid utf-8 sequence of 2 bytes from index 1"},
       }) {
    auto m = parse_manifest(c.bytes);
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, c.want);
  }
}

}  // namespace
}  // namespace kavelune::uninstall
