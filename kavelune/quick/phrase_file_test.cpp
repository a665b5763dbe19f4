/*
 * Checks the phrase reader at two levels: text passed straight to read_phrase_text for the rules
 * on entries, and files in a temporary directory for the checks that parse_phrase_file makes
 * before parsing. Phrases are flattened into one string, so order, defaults and filtering are
 * compared together, while captured warnings show why something was dropped.
 */
#include "kavelune/quick/phrase_file.h"

#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"

namespace kavelune::quick {
namespace {

// A space follows each phrase, so the expected strings end in one too.
std::string describe_phrase_file_test(const std::vector<store::SystemPhrase>& phrases) {
  std::string out;
  for (const auto& p : phrases) out += p.code + "=" + p.text + "/" + std::to_string(p.weight) + "/" + std::to_string(p.position) + " ";
  return out;
}

TEST(PhraseFile, ReadsEntriesWithDefaultsAndThePlatformFilter) {
  const auto read = read_phrase_text(R"(
other = 1
phrases = [
  { code = 'dz', text = '地址', weight = -5, position = 3, extra = true },
  ['sj', '$HH:$mm'],
  { code = 'a', text = 'win', platform = 'WINDOWS' },
  { code = 'a', text = 'all', platform = 'All' },
  { code = 'a', text = 'empty', platform = '' },
  { code = 'a', text = 'mac', platform = 'macos' },
  { code = 'a', text = 'blank', platform = ' windows' },
  { code = 'dz', text = '地址二' },
  { code = '', text = '' },
]
)", "t");
  // Contents are not checked: an empty code or text passes as it is.
  EXPECT_EQ(describe_phrase_file_test(read.phrases),
            "dz=地址/-5/3 sj=$HH:$mm/1000/0 a=win/1000/0 a=all/1000/0 a=empty/1000/0 dz=地址二/1000/0 =/1000/0 ");
  // The 'macos' and ' windows' entries were left out by the filter, which does not count as
  // skipping.
  EXPECT_EQ(read.skipped, 0u);
  EXPECT_TRUE(read_phrase_text("title = 'x'\n", "t").phrases.empty());
}

TEST(PhraseFile, SkipsAndCountsBadEntriesInsteadOfLosingTheFile) {
  testing::LogCapture logs("warn");
  const auto read = read_phrase_text(R"(
[[phrases]]
code = 'a'
text = 'one'
[[phrases]]
code = 'b'
text = 'two'
[[phrases]]
code = 'c'
[[phrases]]
code = 'd'
text = 'w'
weight = 2147483648
[[phrases]]
code = 'e'
text = 'f'
weight = 1.5
[[phrases]]
code = 5
text = 'g'
[[phrases]]
code = 'h'
text = 'ok'
weight = -2147483648
)", "sys.toml");
  EXPECT_EQ(describe_phrase_file_test(read.phrases), "a=one/1000/0 b=two/1000/0 h=ok/-2147483648/0 ");
  // The four are: c without text, d with a weight one above the 32-bit maximum, e with a
  // fractional weight, and the entry whose code is a number.
  EXPECT_EQ(read.skipped, 4u);
  EXPECT_TRUE(logs.has("Parse phrases sys.toml: 跳过第 3 条: 缺少 `text`"));

  // A table instead of an array, an entry that is neither table nor array, and an unclosed array
  // with no section headers to fall back on.
  for (std::string_view broken : {"phrases = {}\n", "phrases = [1]\n", "phrases = [\n"}) {
    const auto r = read_phrase_text(broken, "sys.toml");
    EXPECT_TRUE(r.phrases.empty()) << broken;
  }
  EXPECT_TRUE(logs.has("Parse phrases failed sys.toml"));

  // A syntax error inside one section costs only that section.
  const auto sections = read_phrase_text("title = 'x'\n[[phrases]]\ncode = 'a'\ntext = 'one'\n"
                                         "[[phrases]]\ncode = 'b'\ntext = 'unterminated\n"
                                         "  [[phrases]]\ncode = 'c'\ntext = 'three'\n",
                                         "sys.toml");
  EXPECT_EQ(describe_phrase_file_test(sections.phrases), "a=one/1000/0 c=three/1000/0 ");
  EXPECT_EQ(sections.skipped, 1u);
  EXPECT_TRUE(logs.has("Parse phrases sys.toml: 跳过第 2 条"));
}

TEST(PhraseFile, BoundsWhatItReadsFromAFile) {
  const kavelune::testing::TempDir dir;
  EXPECT_TRUE(parse_phrase_file(dir / "missing.toml").empty());
  // The byte 0xff cannot occur in UTF-8. The write is asserted because a file that was never
  // written would also give an empty list, and the next check would pass for the wrong reason.
  ASSERT_TRUE(replace_file(dir / "bad.toml", "phrases = [['a', '\xff']]\n"));
  EXPECT_TRUE(parse_phrase_file(dir / "bad.toml").empty());  // not UTF-8
  ASSERT_TRUE(replace_file(dir / "ok.toml", "phrases = [['a', 'b']]\n"));
  EXPECT_EQ(parse_phrase_file(dir / "ok.toml").size(), 1u);

  // The rows are valid TOML, so size is the only ground for refusal, and the captured warning
  // confirms it.
  std::string big = "phrases = [\n";
  while (big.size() <= kMaxPhraseFileBytes) big += "['a', '" + std::string(1000, 'x') + "'],\n";
  big += "]\n";
  ASSERT_TRUE(replace_file(dir / "big.toml", big));
  testing::LogCapture logs("warn");
  EXPECT_TRUE(parse_phrase_file(dir / "big.toml").empty());
  EXPECT_TRUE(logs.has("文件过大"));

  std::string many = "phrases = [\n";
  // Three entries past the limit, which must come back as skipped.
  for (size_t i = 0; i < kMaxPhraseEntries + 3; ++i) many += "['a','b'],\n";
  many += "]\n";
  const auto read = read_phrase_text(many, "many.toml");
  EXPECT_EQ(read.phrases.size(), kMaxPhraseEntries);
  EXPECT_EQ(read.skipped, 3u);
}

}  // namespace
}  // namespace kavelune::quick
