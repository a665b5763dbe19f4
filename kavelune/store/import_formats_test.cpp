/*
 * Feeds small texts to format detection, the word list readers, the weight parser and the code
 * normaliser, and compares rows, formats and skip counts. Chunked reading is checked against
 * `parse_word_list` on the same text. The last test puts installed Rime tables through parsing, a
 * preview and two imports into a temporary store, and is skipped where neither table is found.
 */
#include "kavelune/store/import_formats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

TEST(ImportFormat, DetectedInOrder) {
  struct Case {
    std::string_view text;
    ImportFormat want;
  };
  // In the third text `kavelune_dict:` comes after a section marker, so it is not in the header
  // and the `...` line decides. The fourth has a tab before its padded `...` and is still Rime. A
  // tab in a comment does not make a text TSV.
  for (const Case& c : std::initializer_list<Case>{
           {"\xEF\xBB\xBFkavelune_dict:\n...\n", ImportFormat::KaveluneDict},
           {"kavelune_dict:\n  version: 1\n--- !words\n...\n", ImportFormat::KaveluneDict},
           {"x: 1\n--- !words\nkavelune_dict:\n...\n", ImportFormat::Rime},
           {"ni\t你\n ... \n", ImportFormat::Rime},
           {"# a\tcomment\nni\t你\n", ImportFormat::Tsv},
           {"# a\tcomment\nplain\n", ImportFormat::Unknown}}) {
    EXPECT_EQ(detect_import_format(c.text), c.want) << c.text;
  }
  EXPECT_EQ(import_format_name(ImportFormat::KaveluneDict), "kavelunedict");
}

TEST(WordList, RimeColumnsAndRows) {
  const auto listed = parse_word_list("---\ncolumns:\n  - text\n  - code\n  - weight\n...\n你好\tni hao\t100\n").value();
  EXPECT_THAT(listed.rows, ElementsAre(WordRow{"ni hao", "你好", 100, 0}));
  EXPECT_EQ(listed.format, ImportFormat::Rime);
  // CRLF line ends, quoted names, a dash with no space, and code before text; `sort: x` ends the
  // column list. With no weight column the weight is 0.
  const auto quoted = parse_word_list("columns:\r\n  -\"code\"\r\n  - \"text\"\r\nsort: x\r\n...\r\nnh\t你好\r\n").value();
  EXPECT_THAT(quoted.rows, ElementsAre(WordRow{"nh", "你好", 0, 0}));
  // Default columns; no code is skipped and counted; comments are not counted; backslashes
  // are part of the word.
  const auto plain = parse_word_list("name: x\n...\n你好\tnihao\n你好\n# note\n\n\\n字\tzi  ji\t3.9\n").value();
  EXPECT_THAT(plain.rows, ElementsAre(WordRow{"nihao", "你好", 0, 0}, WordRow{"zi ji", "\\n字", 3, 0}));
  EXPECT_EQ(plain.skipped, 1u);
}

TEST(WordList, TsvRowsAndFailures) {
  // Three lines are skipped: `nǐ` is a code outside printable ASCII, `lonely` has one field, and
  // the line with `空` has an empty code. In the last line the code keeps its backslash while the
  // word's `\t` becomes a tab.
  const auto tsv = parse_word_list("\xEF\xBB\xBFnihao\t你好\t12.7\nx\t甲\t-3e9\ny\t乙\tabc\nnǐ\t你\nni  hao\t你好\n"
                                   "lonely\n\t空\n# c\na\\tb\t\\t\n")
                       .value();
  EXPECT_THAT(tsv.rows, ElementsAre(WordRow{"nihao", "你好", 12, 0}, WordRow{"x", "甲", INT32_MIN, 0},
                                    WordRow{"y", "乙", 0, 0}, WordRow{"ni hao", "你好", 0, 0},
                                    WordRow{"a\\tb", "\t", 0, 0}));
  EXPECT_EQ(tsv.skipped, 3u);
  EXPECT_EQ(parse_word_list("lonely\nlines\n").error().message,
            "无法识别的词库格式（支持 KaveluneDict .qdict.yaml / Rime .dict.yaml / TSV 文本）");
  // A document with no words section reads as an empty list, not as an error.
  const auto own = parse_word_list("kavelune_dict:\n  version: 1\n\n--- !freq\na\tb\t1\t2\n").value();
  EXPECT_EQ(own.format, ImportFormat::KaveluneDict);
  EXPECT_THAT(own.rows, IsEmpty());
  EXPECT_EQ(own.skipped, 0u);
  EXPECT_FALSE(parse_word_list("kavelune_dict:\n  version: 3\n"));
}

// Every format gives the rows of `parse_word_list`, in order, in lists of at most the chunk
// size; a header error reaches no chunk, and a chunk's error ends the reading.
TEST(WordList, ReadInChunks) {
  // Five rows and one skipped line, so a chunk size of 2 gives lists of 2, 2 and 1.
  const std::string rime = "name: x\n...\na\tz1\nb\tz2\nbad\nc\tz3\nd\tz4\ne\tz5\n";
  const std::string own = "kavelune_dict:\n  version: 1\n\n--- !words\nz1\ta\t0\t0\nz2\tb\t0\t0\nz3\tc\t0\t0\n";
  for (const std::string& text : {rime, std::string("z1\ta\nz2\tb\nlonely\nz3\tc\nz4\td\nz5\te\n"), own}) {
    std::vector<size_t> sizes;
    std::vector<WordRow> rows;
    const auto read = read_word_list(text, 2, [&](std::vector<WordRow>& chunk) -> Result<void> {
      sizes.push_back(chunk.size());
      rows.insert(rows.end(), chunk.begin(), chunk.end());
      return {};
    });
    const ParsedWordList whole = parse_word_list(text).value();
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(rows, whole.rows) << text;
    EXPECT_EQ(read->skipped, whole.skipped) << text;
    EXPECT_EQ(read->format, whole.format) << text;
    EXPECT_THAT(read->rows, IsEmpty());
    EXPECT_THAT(sizes, Each(Le(2u))) << text;
  }
  int calls = 0;
  const auto stopped = read_word_list(rime, 2, [&](std::vector<WordRow>&) -> Result<void> {
    // The second list fills at the fourth row; neither the fifth row nor the final flush may bring
    // a third call.
    if (++calls == 2) return fail("stop here");
    return {};
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(stopped.error().message, "stop here");
  // This text has neither a tab nor a `...` line, so its format is unknown and the reading fails
  // before the callback; `calls` stays 2.
  EXPECT_FALSE(read_word_list("a: 1\nno separator\n", 2, [&](std::vector<WordRow>&) -> Result<void> {
    ++calls;
    return {};
  }));
  EXPECT_EQ(calls, 2);
}

TEST(WordList, WeightsAndCodeSpaces) {
  struct Case {
    std::string_view text;
    int32_t want;
  };
  // `99999999999` fits 64 bits and is then clamped, `1e3` and `-0.9` take the floating-point path,
  // and `0x10`, `+-1` and `12abc` are refused as numbers and give 0.
  for (const Case& c : std::initializer_list<Case>{{"", 0},          {"+7", 7},        {"-7", -7},
                                                   {"99999999999", INT32_MAX}, {"-2147483649", INT32_MIN},
                                                   {"1e3", 1000},    {"-0.9", 0},      {"inf", INT32_MAX},
                                                   {"nan", 0},       {"0x10", 0},      {"+-1", 0},
                                                   {"12abc", 0},     {"1e400", INT32_MAX}}) {
    EXPECT_EQ(parse_import_weight(c.text), c.want) << c.text;
  }
  EXPECT_EQ(normalize_code_spaces("  ni \t hao\xe3\x80\x80 "), "ni hao");
}

// The Debian Rime tables, when installed, go through the whole import.
TEST(WordList, RealRimeTablesImport) {
  bool any = false;
  for (const char* path : {"/usr/share/rime-data/wubi86.dict.yaml", "/usr/share/rime-data/pinyin_simp.dict.yaml"}) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    any = true;
    std::stringstream text;
    text << in.rdbuf();
    const auto listed = parse_word_list(text.str());
    ASSERT_TRUE(listed) << path;
    EXPECT_EQ(listed->format, ImportFormat::Rime);
    EXPECT_GT(listed->rows.size(), 50000u) << path;
    kavelune::testing::TempDir dir;
    auto store = open_store(dir.path());
    // The preview runs while the new store has none of these words, so its counts must equal those
    // of the first import; the second import must add nothing.
    const auto preview = store->preview_user_word_import("scheme", listed->rows).value();
    const auto first = store->import_user_words("scheme", listed->rows).value();
    const auto again = store->import_user_words("scheme", listed->rows).value();
    EXPECT_EQ(first, preview.counts);
    EXPECT_EQ(again.added, 0u);
    std::cout << path << ": " << listed->rows.size() << " rows, " << listed->skipped << " skipped; added "
              << first.added << ", updated " << first.updated << ", unchanged " << first.unchanged
              << "; again: unchanged " << again.unchanged << "; preview";
    for (const std::string& s : preview.samples) std::cout << " [" << s << "]";
    std::cout << "\n";
  }
  // With no table found, none of the checks above has run, so the test reports a skip instead of a
  // pass.
  if (!any) GTEST_SKIP() << "the Rime tables are not installed (rime-data-wubi, rime-data-pinyin-simp)";
}

}  // namespace
}  // namespace kavelune::store
