/*
 * Checks simplified-to-traditional conversion from a single table up to a converter built from a
 * directory. The conversion tests give tables as pairs, which the octrie writer turns into an
 * image and parse_octrie reads back, so they depend on both. Later tests lay out header and entry
 * bytes by hand to reach the parser's refusals, then add and remove table files to see which
 * groups build_s2t_converter chains.
 */
#include "kavelune/lexicon/s2t.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kavelune/base/file.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/lexicon/octrie.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "tools/octrie_writer/octrie_writer.h"

namespace kavelune::lexicon {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A failed build is recorded without stopping the test, and the caller goes on with an empty
// image. The error is read only on failure, when gtest evaluates the streamed message.
std::string image_of(const Pairs& pairs) {
  auto image = tools::build_octrie_image(pairs);
  EXPECT_TRUE(image) << image.error().message;
  return image.value_or("");
}

S2tDict dict_of(const Pairs& pairs) {
  auto dict = parse_octrie(image_of(pairs));
  EXPECT_TRUE(dict);
  return dict.value_or(S2tDict{});
}

// Drains the sequence until next() gives nullopt. It holds a pointer to the converter and a view
// of the text, so both must outlive the loop.
std::vector<std::string> segments(const S2tConverter& converter, std::string_view text) {
  std::vector<std::string> out;
  auto seq = converter.convert_segment(text);
  while (auto piece = seq.next()) out.push_back(*piece);
  return out;
}

TEST(S2tDict, FindsExactKeysAndTheLongestPrefix) {
  const S2tDict d = dict_of({{"干", "幹"}, {"干净", "乾淨"}, {"头发", "頭髮"}, {"发", "發"}, {"发", "髮"}});
  EXPECT_EQ(d.get("干"), "幹");
  EXPECT_EQ(d.get("发"), "髮");  // the later of two entries
  EXPECT_FALSE(d.get("干净了"));
  EXPECT_FALSE(d.get(""));
  // Offsets and lengths are in bytes, three for each of these characters: 头 starts at 3 and 干 at
  // 9. At 9 the key 干 matches first with length 3, then 干净 replaces it with length 6.
  const std::string text = "把头发干净";
  EXPECT_FALSE(d.longest_prefix(text, 0));
  EXPECT_EQ(d.longest_prefix(text, 3), (std::pair<size_t, std::string_view>{6, "頭髮"}));
  EXPECT_EQ(d.longest_prefix(text, 9), (std::pair<size_t, std::string_view>{6, "乾淨"}));
  EXPECT_FALSE(d.longest_prefix(text, text.size()));
  EXPECT_FALSE(S2tDict{}.longest_prefix(text, 0));
}

TEST(ConvertGroup, MatchesLongestFirstAndEarlierTablesOnTies) {
  const S2tDict phrases = dict_of({{"头发", "頭髮"}, {"同", "衕"}});
  // 同 is in both tables with different values, so the output shows which one won: convert_group
  // replaces a match only by a strictly longer one.
  const S2tDict chars = dict_of({{"头", "頭"}, {"发", "發"}, {"同", "同"}, {"后", "後"}});
  const S2tGroup group{phrases, chars};
  struct Case {
    std::string in, want;
  };
  // In the last case the lead byte 0xE5 announces three bytes but two are left, so the copy is
  // clipped to two.
  for (const Case& c : std::initializer_list<Case>{
           {"头发", "頭髮"},                           // the phrase beats the character table
           {"同后", "衕後"},                           // equal length: the earlier table
           {"发a1😀后", "發a1😀後"},                   // unmatched characters pass byte for byte
           {"", ""},
           {std::string("\xe5\xa4", 2), std::string("\xe5\xa4", 2)},  // a cut-off character
       }) {
    EXPECT_EQ(convert_group(group, c.in), c.want) << c.in;
  }
  EXPECT_EQ(convert_group({}, "头"), "头");
}

TEST(S2tConverter, AppliesTheChainInOrder) {
  // The second group converts a key that only the first group's output holds.
  const S2tConverter converter({{dict_of({{"台", "臺"}})}, {dict_of({{"臺", "台"}, {"著", "着"}})}}, std::nullopt, 1);
  // The first group gives 臺著, and the second turns that into 台着.
  EXPECT_EQ(converter.convert("台著"), "台着");
  EXPECT_EQ(converter.convert(""), "");
  const S2tConverter empty({}, std::nullopt, 0);
  EXPECT_EQ(empty.convert("台"), "台");
  // An output that is not UTF-8 gives the input back.
  const S2tConverter broken({{dict_of({{"台", "\xff"}})}}, std::nullopt, 0);
  EXPECT_EQ(broken.convert("台湾"), "台湾");
}

TEST(S2tConverter, ConvertsSegmentsWithTheVariantGroups) {
  // With the variant start at 1 the first group must not touch the pieces: had it run, the last
  // piece 干 would be expanded again instead of becoming X.
  const S2tConverter converter({{dict_of({{"干", "幹 乾 干"}})}, {dict_of({{"乾", "乾variant"}, {"干", "X"}})}},
                               dict_of({{"干", "幹 乾 干"}}), 1);
  const auto alternatives = converter.char_table()->get("干");
  ASSERT_TRUE(alternatives);
  EXPECT_EQ(segments(converter, *alternatives), (std::vector<std::string>{"幹", "乾variant", "X"}));
  // Only a piece with no space after it ends the sequence, so n spaces give n + 1 pieces, and
  // empty text still gives one empty piece.
  EXPECT_EQ(segments(converter, "幹 "), (std::vector<std::string>{"幹", ""}));
  EXPECT_EQ(segments(converter, ""), (std::vector<std::string>{""}));
  EXPECT_EQ(segments(converter, " a  b"), (std::vector<std::string>{"", "a", "", "b"}));
  const S2tConverter no_variants({{dict_of({{"干", "幹"}})}}, std::nullopt, 5);  // clamped to 1
  EXPECT_EQ(no_variants.variant_start(), 1u);
  EXPECT_EQ(segments(no_variants, "干"), (std::vector<std::string>{"干"}));
}

TEST(ToFullWidth, MapsPrintableAsciiAndSpace) {
  EXPECT_EQ(to_full_width("a ~!"), "ａ\u3000～！");
  // 0x7F lies just past the mapped range, TAB and line feed lie below it, and the UTF-8 bytes of 中
  // are all above it.
  EXPECT_EQ(to_full_width("\x7f\t中\n"), "\x7f\t中\n");
  EXPECT_EQ(to_full_width(""), "");
}

std::string header_s2t_test(uint32_t version, uint32_t count, uint16_t max_key_len) {
  std::string out = "QIOC";
  out.append(reinterpret_cast<const char*>(&version), 4);
  out.append(reinterpret_cast<const char*>(&count), 4);
  out.append(reinterpret_cast<const char*>(&max_key_len), 2);
  out.append(2, '\0');
  return out;
}

// Twelve bytes, written field by field because S2tEntry keeps its fields in another order and
// copying that struct would not give this layout.
std::string entry(uint32_t key_offset, uint16_t key_len, uint32_t value_offset, uint16_t value_len) {
  std::string out;
  out.append(reinterpret_cast<const char*>(&key_offset), 4);
  out.append(reinterpret_cast<const char*>(&key_len), 2);
  out.append(reinterpret_cast<const char*>(&value_offset), 4);
  out.append(reinterpret_cast<const char*>(&value_len), 2);
  return out;
}

TEST(ParseOctrie, RefusesDamagedFiles) {
  struct Case {
    std::string name, bytes;
    bool loads;
  };
  // A count of 2 needs 24 bytes of entries, but 14 bytes follow that header. The key at offset 1
  // with length 2 ends at 3 in a two-byte pool. The last value's offset plus length would wrap to
  // 1 in 32 bits and look as if it were in range.
  const Case cases[] = {
      {"written", image_of({{"a", "b"}}), true},
      {"empty table", header_s2t_test(1, 0, 0), true},
      {"short header", header_s2t_test(1, 0, 0).substr(0, 15), false},
      {"magic", "QIOX" + header_s2t_test(1, 0, 0).substr(4), false},
      {"version 2", header_s2t_test(2, 0, 0), false},
      {"count past the file", header_s2t_test(1, 2, 1) + entry(0, 1, 1, 1) + "ab", false},
      {"huge count", header_s2t_test(1, 0xFFFFFFFF, 1), false},
      {"key outside the pool", header_s2t_test(1, 1, 1) + entry(1, 2, 0, 1) + "ab", false},
      {"value outside the pool", header_s2t_test(1, 1, 1) + entry(0, 1, 0xFFFFFFFF, 2) + "ab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_octrie(c.bytes).has_value(), c.loads) << c.name;

  // A header that overstates the key length is held to the longest key.
  const auto loose = parse_octrie(header_s2t_test(1, 1, 60000) + entry(0, 1, 1, 1) + "ab");
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->max_key_len, 1);
  EXPECT_EQ(loose->get("a"), "b");
}

TEST(BuildS2tConverter, ChainsTheVariantTables) {
  kavelune::testing::TempDir dir;
  std::filesystem::create_directories(dir / "opencc");
  // A failed ASSERT leaves only the lambda; the test carries on with the failure recorded.
  const auto write = [&](std::string_view name, const Pairs& pairs) {
    ASSERT_TRUE(replace_file(dir.path() / "opencc" / (std::string(name) + ".octrie"), image_of(pairs)));
  };
  const auto remove = [&](std::string_view name) {
    std::filesystem::remove(dir.path() / "opencc" / (std::string(name) + ".octrie"));
  };
  write("STPhrases", {{"台湾", "臺灣"}});
  write("STCharacters", {{"台", "臺"}, {"干", "幹"}});
  write("TWPhrases", {{"臺灣", "台灣"}});
  write("TWVariants", {{"幹", "TW幹"}});
  write("HKVariants", {{"幹", "HK幹"}});
  write("STVariants", {{"干", "幹 乾"}});

  struct Case {
    std::string variant;
    size_t groups;
    std::string want;  // of "台湾干"
  };
  // For S2TWP, 台湾干 becomes 臺灣幹, then 台灣幹 through TWPhrases and 台灣TW幹 through TWVariants. Letter
  // case is ignored, but a trailing space is not trimmed, so the second name acts like the unknown
  // jp.
  for (const Case& c : std::initializer_list<Case>{{"S2TWP", 3, "台灣TW幹"},
                                                   {"s2twp ", 1, "臺灣幹"},
                                                   {"", 1, "臺灣幹"},
                                                   {"taiwan", 2, "臺灣TW幹"},
                                                   {"HongKong", 2, "臺灣HK幹"},
                                                   {"jp", 1, "臺灣幹"}}) {
    const auto converter = build_s2t_converter(dir.path(), c.variant);
    ASSERT_TRUE(converter) << c.variant;
    EXPECT_EQ(converter->groups().size(), c.groups) << c.variant;
    EXPECT_EQ(converter->groups()[0].size(), 2u) << c.variant;
    EXPECT_EQ(converter->variant_start(), 1u) << c.variant;
    EXPECT_EQ(converter->convert("台湾干"), c.want) << c.variant;
    ASSERT_TRUE(converter->char_table());
    EXPECT_EQ(converter->char_table()->get("干"), "幹 乾");
  }

  remove("TWVariants");
  const auto tw = build_s2t_converter(dir.path(), "tw");
  ASSERT_TRUE(tw);
  EXPECT_EQ(tw->groups().size(), 1u);
  EXPECT_EQ(tw->variant_start(), 1u);

  remove("STPhrases");
  remove("STCharacters");
  remove("STVariants");
  const auto hk = build_s2t_converter(dir.path(), "hk");
  ASSERT_TRUE(hk);
  EXPECT_EQ(hk->groups().size(), 1u);
  // Without the simplified tables the HK group moves to index 0, and the variant start moves with
  // it.
  EXPECT_EQ(hk->variant_start(), 0u);
  EXPECT_FALSE(hk->char_table());
  EXPECT_EQ(hk->convert("幹"), "HK幹");

  EXPECT_FALSE(build_s2t_converter(dir.path(), "s2t"));
  EXPECT_FALSE(build_s2t_converter(std::nullopt, "s2t"));
}

TEST(BuildS2tConverter, LogsTheVariantAsConfigured) {
  kavelune::testing::TempDir dir;
  std::filesystem::create_directories(dir / "opencc");
  ASSERT_TRUE(replace_file(dir.path() / "opencc" / "STCharacters.octrie", image_of({{"台", "臺"}})));
  // Has to exist before the builds to catch their messages. The TW build succeeds although no TW
  // table is present.
  testing::LogCapture log;
  ASSERT_TRUE(build_s2t_converter(dir.path(), "TW"));
  ASSERT_TRUE(build_s2t_converter(dir.path(), ""));
  EXPECT_EQ(log.count("Loaded S2T converter (variant=TW)"), 1u);
  EXPECT_EQ(log.count("Loaded S2T converter (variant=s2t)"), 1u);
}

}  // namespace
}  // namespace kavelune::lexicon
