// kavelune/engine/pinyin/shuangpin_layout_test.cpp
#include "kavelune/engine/pinyin/shuangpin_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/pinyin/syllable.h"

namespace kavelune::engine::pinyin {
namespace {

// Exercises double-pinyin layouts from text to typed syllables. The first tests parse inline TOML
// and pin down defaults, error messages and the order of checks. The next ones go through
// temporary directories to test loading and the choice between a user's copy and the installed
// one. The last test decodes key pairs with its own small decoder, pair_syllable, and checks that
// each known layout can type the standard syllables. The text below is the smallest layout the
// tests expect to parse, and the file tests write it to disk whenever they need a valid layout.
constexpr std::string_view kMinimal = "[meta]\nid = \"t\"\nname = \"T\"\n[finals]\na = [\"a\"]\n";

TEST(ParseShuangpinLayout, MinimalFileHasIdentityInitials) {
  auto layout = parse_shuangpin_layout(kMinimal);
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(layout->meta, (ShuangpinMeta{"t", "T"}));
  ASSERT_EQ(layout->initials.size(), 26u);
  // The text has no [initials] table, so each letter must come back mapped to itself.
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(layout->initials.at(c), std::string(1, c));
  EXPECT_EQ(layout->finals.at('a'), std::vector<std::string>{"a"});
  EXPECT_TRUE(layout->zero_initials.empty());
  EXPECT_TRUE(layout->zero_pairs.empty());
}

TEST(ParseShuangpinLayout, ReadsEveryTableAndIgnoresOthers) {
  auto layout = parse_shuangpin_layout(
      "notes = \"x\"\n[meta]\nid = \"t\"\nname = \"T\"\nextra = 3\n"
      "[initials]\nv = \"zh\"\n\";\" = \"ch\"\n"
      "[finals]\nk = [\"uai\", \"ing\"]\n"
      "[zero_initials]\na = [\"a\", \"ai\"]\n"
      "[zero_pairs]\noa = \"a\"\n"
      "[remarks]\nwho = \"us\"\n");
  ASSERT_TRUE(layout) << layout.error().message;
  // The 26 letters are there by default: v is overwritten in place and the semicolon adds one,
  // which makes 27.
  EXPECT_EQ(layout->initials.size(), 27u);
  EXPECT_EQ(layout->initials.at('v'), "zh");
  EXPECT_EQ(layout->initials.at(';'), "ch");
  EXPECT_EQ(layout->finals.at('k'), (std::vector<std::string>{"uai", "ing"}));
  EXPECT_EQ(layout->zero_initials.at('a'), (std::vector<std::string>{"a", "ai"}));
  EXPECT_EQ(layout->zero_pairs.at("oa"), "a");
}

TEST(ParseShuangpinLayout, MetaMayBeAnArrayOfIdAndName) {
  auto layout = parse_shuangpin_layout("meta = [\"t\", \"T\"]\n[finals]\na = [\"a\"]\n");
  ASSERT_TRUE(layout) << layout.error().message;
  EXPECT_EQ(layout->meta, (ShuangpinMeta{"t", "T"}));
}

TEST(ParseShuangpinLayout, RejectsBadKeysAndMissingFinals) {
  const std::string meta = "[meta]\nid = \"t\"\nname = \"T\"\n";
  // Cases append their tables after the meta block, because a TOML header closes the table before
  // it. The messages are compared whole, so changing their wording means changing this list.
  const std::string finals = "[finals]\na = [\"a\"]\n";
  struct Case {
    std::string text;
    std::string want;
  };
  for (const auto& c : std::initializer_list<Case>{
           {meta + "[finals]\nab = [\"a\"]\n", "布局键必须为单字符: ab"},
           {meta + "[finals]\n\"\" = [\"a\"]\n", "布局键必须为单字符: "},
           {meta + "[finals]\n\"ü\" = [\"a\"]\n", "布局键必须为单字符: ü"},
           {meta + finals + "[initials]\nzh = \"zh\"\n", "布局键必须为单字符: zh"},
           {meta + finals + "[zero_initials]\nao = [\"ao\"]\n", "布局键必须为单字符: ao"},
           {meta + finals + "[zero_pairs]\no = \"o\"\n", "zero_pairs 键必须为两字符: o"},
           {meta + finals + "[zero_pairs]\noaa = \"a\"\n", "zero_pairs 键必须为两字符: oaa"},
           {meta, "双拼布局 t 缺少 [finals]"},
           {meta + "[finals]\n", "双拼布局 t 缺少 [finals]"},
           {meta + "[initials]\nv = \"zh\"\n[zero_initials]\na = [\"a\"]\n[zero_pairs]\noa = \"a\"\n",
            "双拼布局 t 缺少 [finals]"},
       }) {
    auto layout = parse_shuangpin_layout(c.text);
    ASSERT_FALSE(layout) << c.text;
    EXPECT_EQ(layout.error().message, c.want) << c.text;
  }
}

TEST(ParseShuangpinLayout, RejectsMalformedFiles) {
  for (std::string_view text : {
           "[meta\n",                                                      // syntax
           "[finals]\na = [\"a\"]\n",                                       // no meta
           "[meta]\nname = \"T\"\n[finals]\na = [\"a\"]\n",                 // no id
           "[meta]\nid = \"t\"\n[finals]\na = [\"a\"]\n",                   // no name
           "[meta]\nid = 1\nname = \"T\"\n[finals]\na = [\"a\"]\n",         // id not a string
           "meta = [\"t\"]\n[finals]\na = [\"a\"]\n",                       // short meta array
           "[meta]\nid = \"t\"\nname = \"T\"\n[finals]\na = \"a\"\n",       // final not a list
           "[meta]\nid = \"t\"\nname = \"T\"\n[finals]\na = [\"a\", 2]\n",  // list of mixed types
           "[meta]\nid = \"t\"\nname = \"T\"\nfinals = 3\n",                // finals not a table
           "[meta]\nid = \"t\"\nname = \"T\"\n[finals]\na = [\"a\"]\n[initials]\nv = [\"zh\"]\n",
       }) {
    EXPECT_FALSE(parse_shuangpin_layout(text)) << text;
  }
}

// This text has two faults: the two-letter key zh in [initials] and the number under oa in
// [zero_pairs]. The key fault comes first in the text, yet the error must not be the one about
// keys.
TEST(ParseShuangpinLayout, ValueTypesAreCheckedBeforeKeys) {
  auto layout = parse_shuangpin_layout(
      "[meta]\nid = \"t\"\nname = \"T\"\n[initials]\nzh = \"zh\"\n[finals]\na = [\"a\"]\n[zero_pairs]\noa = 1\n");
  ASSERT_FALSE(layout);
  EXPECT_FALSE(layout.error().message.starts_with("布局键")) << layout.error().message;
}

TEST(LoadShuangpinLayout, ReportsUnreadableFilesWithThePath) {
  kavelune::testing::TempDir dir;
  const auto missing = dir.path() / "none.toml";
  auto absent = load_shuangpin_layout(missing);
  ASSERT_FALSE(absent);
  // Only the prefix is compared; the reason after it is left open.
  EXPECT_TRUE(absent.error().message.starts_with("读取双拼布局 " + path_to_utf8(missing) + " 失败: "))
      << absent.error().message;

  const auto latin1 = dir.path() / "latin1.toml";
  // A lone byte E9 followed by a quote is not valid UTF-8. The file can be opened, but loading it
  // must still fail with the same prefix as a missing file.
  ASSERT_TRUE(replace_file(latin1, "[meta]\nid = \"t\"\nname = \"\xe9\"\n[finals]\na = [\"a\"]\n"));
  auto bad = load_shuangpin_layout(latin1);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message.starts_with("读取双拼布局 ")) << bad.error().message;

  const auto good = dir.path() / "good.toml";
  ASSERT_TRUE(replace_file(good, std::string(kMinimal)));
  EXPECT_TRUE(load_shuangpin_layout(good));
}

TEST(ResolveShuangpinLayout, ConfinesTheIdAndPrefersTheUserCopy) {
  kavelune::testing::TempDir install;
  kavelune::testing::TempDir user;
  const auto installed = install.path() / "schemas" / "shuangpin";
  const auto own = user.path() / "schemas" / "shuangpin";
  std::filesystem::create_directories(installed);
  ASSERT_TRUE(replace_file(installed / "a.toml", std::string(kMinimal)));
  // The user directory has no schemas folder yet, so the installed file is the answer. Once the
  // same name exists under the user's folder, that copy wins.
  EXPECT_EQ(resolve_shuangpin_layout("a", install.path(), user.path()), installed / "a.toml");
  std::filesystem::create_directories(own);
  ASSERT_TRUE(replace_file(own / "a.toml", std::string(kMinimal)));
  EXPECT_EQ(resolve_shuangpin_layout("a", install.path(), user.path()), own / "a.toml");
  // No b.toml was written in either place, and the installed path still comes back. A resolved
  // path therefore does not promise that the file exists.
  EXPECT_EQ(resolve_shuangpin_layout("b", install.path(), user.path()), installed / "b.toml");
  // Without an install directory the result is none, even though the user's a.toml is there.
  EXPECT_EQ(resolve_shuangpin_layout("a", std::nullopt, user.path()), std::nullopt);
  // These ids are empty, climb or change directories, name a drive, or are Windows device names in
  // either case, with or without an extension. The last one needs its explicit length of 3, since
  // a view built from the bare literal would end at the zero byte and become the valid id "a".
  for (std::string_view id : std::initializer_list<std::string_view>{"", "../a", "..", "x/a", "x\\a", "c:a", "con", "NUL", "com1", "lpt9.toml",
                              std::string_view("a\0b", 3)}) {
    EXPECT_EQ(resolve_shuangpin_layout(id, install.path(), user.path()), std::nullopt) << id;
    EXPECT_FALSE(load_layout_by_id(id, install.path(), user.path())) << id;
  }
  EXPECT_TRUE(load_layout_by_id("a", install.path(), user.path()));
}

TEST(LayoutKeySet, SortsDeduplicatesAndPutsTheDashLast) {
  struct Case {
    std::string_view keys;
    std::string_view want;
  };
  // Space, tab and the bytes 7F and 80 are dropped. The other keys follow the fixed "a-z" in byte
  // order, letters included, so "zab;" adds ";abz". A dash would sort before the semicolon, but
  // "-;-a" must give ";a-" with a single dash at the end.
  for (const auto& c : std::initializer_list<Case>{
           {"", "a-z"},
           {" \t\x7f\x80", "a-z"},
           {"zab;", "a-z;abz"},
           {"-;-a", "a-z;a-"},
           {"!~;;", "a-z!;~"},
       }) {
    EXPECT_EQ(layout_key_set(c.keys), c.want) << c.keys;
  }
}

// The syllable a key pair types: zero-initial sources first, then initial plus final, the first
// valid text winning, as the double-pinyin decoding reads a layout.
std::optional<std::string> pair_syllable(const ShuangpinLayout& l, char k1, char k2) {
  // Candidates are gathered in order of preference. Nothing is checked on the way in; the loop at
  // the end drops the texts that are not syllables.
  std::vector<std::string> gathered;
  auto finals = l.finals.find(k2);
  // A layout with any zero_pairs uses them alone for syllables without an initial: neither
  // zero_initials nor the doubled-key rule below applies to it.
  if (!l.zero_pairs.empty()) {
    if (auto it = l.zero_pairs.find(std::string{k1, k2}); it != l.zero_pairs.end()) gathered.push_back(it->second);
  } else if (auto z = l.zero_initials.find(k1); z != l.zero_initials.end()) {
    auto listed = [&](const std::string& s) { return std::find(z->second.begin(), z->second.end(), s) != z->second.end(); };
    if (finals != l.finals.end()) {
      for (const auto& f : finals->second) {
        if (listed(f)) gathered.push_back(f);
      }
    }
    // The two keys read as plain letters only when no final of the second key was listed, so a
    // then i can still give "ai".
    if (gathered.empty() && listed(std::string{k1, k2})) gathered.push_back(std::string{k1, k2});
  }
  if (auto i = l.initials.find(k1); i != l.initials.end() && finals != l.finals.end()) {
    for (const auto& f : finals->second) {
      std::string text = i->second + f;
      // Both spellings are in the syllable table, but the caller looks for "lve" and "nve" among
      // its first 404 entries, so "lue" has to be stored as "lve".
      if (text == "lue" || text == "nue") text[1] = 'v';  // ü after l and n as the table first spells it
      // After j, q, x and y the table writes ü as u, so initial j with final "v" becomes "ju".
      if (std::string_view("jqxy").find(text[0]) != std::string_view::npos) {
        for (char& c : text) {
          if (c == 'v') c = 'u';
        }
      }
      gathered.push_back(text);
    }
  }
  // A doubled key stands for the single letter: aa gives "a". For bb the candidate "b" is no
  // syllable and falls out below.
  if (l.zero_pairs.empty() && k1 == k2) gathered.push_back(std::string(1, k1));
  for (const auto& text : gathered) {
    if (is_syllable(text)) return text;
  }
  return std::nullopt;
}

TEST(ShippedShuangpinLayouts, LoadAndTypeEverySyllable) {
  const char* root = std::getenv("KV_TEST_DATA");
  if (!root) GTEST_SKIP() << "KV_TEST_DATA is not set";
  const auto data = std::filesystem::path(root) / "data";
  const auto folder = data / "schemas" / "shuangpin";
  std::set<std::string> names;
  for (std::string_view id : kKnownLayoutIds) {
    // No user directory is passed, so a personal copy cannot take the place of the shipped file.
    auto path = resolve_shuangpin_layout(id, data, std::nullopt);
    ASSERT_TRUE(path) << id;
    EXPECT_EQ(*path, folder / (std::string(id) + ".toml"));
    auto layout = load_shuangpin_layout(*path);
    ASSERT_TRUE(layout) << id << ": " << layout.error().message;
    EXPECT_EQ(layout->meta.id, id);
    // insert reports false when the name is already in the set, which catches two layouts sharing
    // a display name.
    EXPECT_TRUE(names.insert(layout->meta.name).second) << "name used twice: " << layout->meta.name;

    std::string keys;
    for (const auto& [key, list] : layout->finals) keys.push_back(key);
    for (const auto& [key, initial] : layout->initials) keys.push_back(key);
    // Dropping the three characters of "a-z" leaves the sorted keys without repeats, so the loops
    // below try each ordered pair once.
    const std::string layout_keys = layout_key_set(keys).substr(3);
    EXPECT_EQ(layout_keys.find_first_not_of("abcdefghijklmnopqrstuvwxyz;"), std::string::npos) << id;

    std::set<std::string> typed;
    for (char k1 : layout_keys) {
      for (char k2 : layout_keys) {
        if (auto s = pair_syllable(*layout, k1, k2)) typed.insert(*s);
      }
    }
    // The standard syllables, not the rare spellings at the end of the table; "lo" is left to
    // full pinyin, as the o key's first final makes that pair "luo" in every layout.
    for (size_t i = 0; i < 404; ++i) {
      const std::string_view s = PINYIN_SYLLABLES[i];
      if (s == "lo") continue;
      EXPECT_TRUE(typed.contains(std::string(s))) << id << " cannot type " << s;
    }
  }
}

}  // namespace
}  // namespace kavelune::engine::pinyin
