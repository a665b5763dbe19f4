/*
 * Checks the code table reader from its small steps up to whole files. The first tests pin the
 * offsets of the body and of the comment marker, the next ones the column order by declaration or
 * vote, then single lines with their counters, and last files written to a temporary directory.
 * Log output is captured where a message is part of the behaviour, and compared by fragments of
 * its text. The cases mostly sit in tables, so a new rule usually needs just one more row.
 */
#include "kavelune/lexicon/codetable.h"

#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::lexicon {
namespace {

using testing::LogCapture;

// Offsets count bytes up to the start of the body. In the first case the lines before it take 4, 5
// and 4 bytes, which gives 13; in the second the CR of "...\r\n" is included, which gives 8.
TEST(FindBodyStart, NeedsALineOfExactlyThreeDots) {
  struct Case {
    std::string_view text;
    std::optional<size_t> want;
  };
  const Case cases[] = {
      {"---\na: 1\n...\nx\ty\n", 13},
      {"a\r\n...\r\nbody", 8},       // CR LF ends the header like LF
      {"a\n...", 5},                 // a final "..." without line end: empty body
      {"a\n... \nx", std::nullopt},  // a trailing space disqualifies it
      {"a\n ...\nx", std::nullopt},
      {"...\n...\n", 4},  // only the first counts
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_body_start(c.text), c.want) << c.text;
}

// In the last case the marker text first appears at offset 1, after an "x", and is passed over.
// The match at 14 follows an LF and counts, although no line end comes after it.
TEST(FindNoCommentMarker, WantsTheWholeLineAtALineStart) {
  struct Case {
    std::string_view body;
    std::optional<size_t> want;
  };
  const Case cases[] = {
      {"# no comment\nx", 0},      {"a\tb\n# no comment \r\n", 4}, {"a\n# no comments\n", std::nullopt},
      {" # no comment\n", std::nullopt}, {"x# no comment\n# no comment", 14},
  };
  for (const Case& c : cases) EXPECT_EQ(find_no_comment_marker(c.body), c.want) << c.body;
}

// Runs detect_column_order on a header and body the way the loader splits them.
std::optional<ColumnOrder> order_of(std::string_view header, std::string_view body) {
  // The header must be empty or end with LF, or the dots would not stand on a line of their own.
  // The 4 below is the length of "...\n".
  const std::string text = std::string(header) + "...\n" + std::string(body);
  const std::string_view view = text;
  const std::string_view b = view.substr(header.size() + 4);
  return detect_column_order(view, b, "t.dict.yaml", find_no_comment_marker(b));
}

// Covers both routes to an order. Declared orders are expected to log nothing, while voted orders
// and rejected declarations log exactly one message naming the file.
TEST(DetectColumnOrder, ReadsDeclarationsAndVotes) {
  struct Case {
    const char* name;
    std::string_view header, body;
    std::optional<ColumnOrder> want;
    std::string_view message;  // a part of the one warning or error expected
  };
  // The common results. text_first has spaced_codes set even though no sample body holds a space,
  // because text before code implies it; code_first needs a space in a sampled code.
  const ColumnOrder code_first{.weight = 2, .text = 1, .code = 0, .spaced_codes = false};
  const ColumnOrder text_first{.weight = 2, .text = 0, .code = 1, .spaced_codes = true};
  const Case cases[] = {
      {"block list", "---\ncolumns:\n  - code # first\n\n  - text\n  - weight\nname: x\n", "a\t字\n", code_first, ""},
      {"inline list", "columns: [code, text, weight]\n", "a\t字\n", code_first, ""},
      {"quoted names have no text", "columns: ['text', 'code']\n", "字\ta\n", std::nullopt, "没有 text 列"},
      {"no code column", "columns: [text, weight]\n", "字\ta\n", std::nullopt, "没有 code 列"},
      {"an empty declaration has no text", "columns:\nname: x\n", "字\ta\n", std::nullopt, "没有 text 列"},
      {"other names take up positions", "columns: [text, stem, code]\n", "字\tx\ta\n",
       ColumnOrder{.weight = std::nullopt, .text = 0, .code = 2, .spaced_codes = true}, ""},
      {"an indented key is no declaration", "x:\n  columns: [code, text]\n", "字\taaaa\t100\n", text_first,
       "依据正文投票"},
      {"text-first vote", "", "字\taaaa\t100\n词\taaab\t100\n", text_first, "2 票 text 优先"},
      {"code-first vote", "", "aaaa\t字\naaab\t词\n", code_first, "0 票 text 优先 / 2 票 code 优先"},
      {"code-first with a spaced code", "", "aaaa\t字\nni hao\t你好\n",
       ColumnOrder{.weight = 2, .text = 1, .code = 0, .spaced_codes = true}, "code\\ttext\\tweight"},
      {"a tie is text-first", "", "aaaa\t字\n字\taaaa\n", text_first, "1 票 text 优先 / 1 票 code 优先"},
      {"no votes", "", "# only a comment\nAB\tCD\n", text_first, "无一行给出有效判据"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that messages from one row don't count in the next.
    LogCapture log;
    EXPECT_EQ(order_of(c.header, c.body), c.want) << c.name;
    const auto lines = log.lines();
    if (c.message.empty()) {
      EXPECT_TRUE(lines.empty()) << c.name << ": " << (lines.empty() ? "" : lines[0]);
    } else {
      // Must be an assertion that stops the test, since the checks below read lines[0].
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_NE(lines[0].find(c.message), std::string::npos) << c.name << ": " << lines[0];
      EXPECT_NE(lines[0].find("词库 t.dict.yaml"), std::string::npos) << lines[0];
    }
  }
}

TEST(DetectColumnOrder, WarnsOnceAboutANonEmptySort) {
  LogCapture log;
  // The first sort has no value and is skipped, the second is reported without its comment, and
  // the third is never reached. Declaring the columns keeps the vote warning out, so one line is
  // expected in total.
  const auto order = order_of("sort:\nsort: by_weight # x\nsort: original\ncolumns: [text, code]\n", "字\ta\n");
  ASSERT_TRUE(order);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("声明了 `sort: by_weight`"), std::string::npos) << lines[0];
}

// The 72 lines stay well under the sample limit, so it is the vote limit that ends the count.
// Without it the 40 code-first lines would outvote the 32 text-first ones.
TEST(DetectColumnOrder, VoteStopsAtThirtyTwoVotes) {
  std::string body;
  for (int i = 0; i < 32; ++i) body += "字\taaaa\n";
  for (int i = 0; i < 40; ++i) body += "aaaa\t字\n";  // never looked at
  LogCapture log;
  EXPECT_EQ(order_of("", body)->text, 0u);
  EXPECT_EQ(log.count("32 票 text 优先 / 0 票 code 优先"), 1u);
}

// Each row gives a line, the column order, the expected result and the expected counters. Counters
// not named in a row must stay 0.
TEST(ParseCodetableLine, ParsesFieldsAndCounts) {
  const ColumnOrder spaced{.weight = 2, .text = 0, .code = 1, .spaced_codes = true};
  const ColumnOrder plain{.weight = 2, .text = 0, .code = 1, .spaced_codes = false};
  struct Case {
    const char* line;
    ColumnOrder order;
    std::optional<CodeTableLine> want;
    CodeTableParseStats stats;
  };
  // In CodeTableLine the order is code, text, abbreviation, mask, weight. The rows around
  // 2147483648 and 10000 pin both sides of a limit: the smallest int32 parses while its positive
  // counterpart is a bad weight, and 10000 itself is not over the limit.
  const Case cases[] = {
      {"你好\tni hao\t5", spaced, CodeTableLine{"nihao", "你好", "nh", 0b101, 5}, {.positive_weights = 1, .max_weight = 5}},
      {"字\taaaa\t100", spaced, CodeTableLine{"aaaa", "字", std::nullopt, 1, 100},
       {.positive_weights = 1, .max_weight = 100}},
      {"字\ta b\t+7", plain, CodeTableLine{"a b", "字", std::nullopt, 0, 7}, {.positive_weights = 1, .max_weight = 7}},
      {"字\ta\t-3", plain, CodeTableLine{"a", "字", std::nullopt, 0, -3}, {}},
      {"字\ta\t1.5", plain, CodeTableLine{"a", "字", std::nullopt, 0, 0}, {.bad_weight = 1}},
      {"字\ta\t1%", plain, CodeTableLine{"a", "字", std::nullopt, 0, 0}, {.bad_weight = 1}},
      {"字\ta\t 7", plain, CodeTableLine{"a", "字", std::nullopt, 0, 0}, {.bad_weight = 1}},
      {"字\ta\t2147483648", plain, CodeTableLine{"a", "字", std::nullopt, 0, 0}, {.bad_weight = 1}},
      {"字\ta\t-2147483648", plain, CodeTableLine{"a", "字", std::nullopt, 0, INT32_MIN}, {}},
      {"字\ta\t\tstem", plain, CodeTableLine{"a", "字", std::nullopt, 0, 0}, {}},  // empty weight: not counted
      {"字\ta", plain, CodeTableLine{"a", "字", std::nullopt, 0, 0}, {}},          // the weight is not required
      {"字\ta\t10001", plain, CodeTableLine{"a", "字", std::nullopt, 0, 10001},
       {.positive_weights = 1, .weights_over_limit = 1, .max_weight = 10001}},
      {"字\ta\t10000", plain, CodeTableLine{"a", "字", std::nullopt, 0, 10000},
       {.positive_weights = 1, .max_weight = 10000}},
      {"a\\nb\\q\\\\\tx", plain, CodeTableLine{"x", "a\nb\\q\\", std::nullopt, 0, 0}, {}},
      {"字\tAB Ä\t1 \r", spaced, CodeTableLine{"abä", "字", "aä", 0b101, 1}, {.positive_weights = 1, .max_weight = 1}},
      {"字", plain, std::nullopt, {.too_few_columns = 1}},
      {"\ta", plain, std::nullopt, {.empty_text_or_code = 1}},
      {"字\t", plain, std::nullopt, {.too_few_columns = 1}},  // trailing white space (the TAB) goes first
      {"字\t  \t3", spaced, CodeTableLine{"", "字", std::nullopt, 0, 3}, {.positive_weights = 1, .max_weight = 3}},
      {"# 注释\tx", plain, std::nullopt, {}},
      {"   ", plain, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Fresh counters per row, because the parser adds to whatever it is given.
    CodeTableParseStats stats;
    // Comments and lower-casing are both on, which is why the "# 注释" row gives nothing and "AB Ä"
    // comes out as "abä".
    EXPECT_EQ(parse_codetable_line(c.line, true, true, c.order, stats), c.want) << c.line;
    EXPECT_EQ(stats, c.stats) << c.line;
  }
}

TEST(ParseCodetableLine, SyllableMaskIsZeroPastSixtyFourBytes) {
  const ColumnOrder spaced{.weight = std::nullopt, .text = 0, .code = 1, .spaced_codes = true};
  std::string code;
  // 33 syllables of two bytes make 66 bytes. The last one starts at byte 64, just past the highest
  // bit of the mask, while 32 syllables would still fit with the last at bit 62.
  for (int i = 0; i < 33; ++i) code += "ab ";
  CodeTableParseStats stats;
  const auto long_line = parse_codetable_line("字\t" + code, false, false, spaced, stats);
  ASSERT_TRUE(long_line);
  EXPECT_EQ(long_line->code.size(), 66u);
  EXPECT_EQ(long_line->syllable_mask, 0u);
  // Comments are data when the caller says so.
  EXPECT_TRUE(parse_codetable_line("#x\tabc", false, false, spaced, stats));
}

TEST(LoadCodetable, ParsesAFileAndOrdersEntries) {
  kavelune::testing::TempDir dir;
  const auto path = dir / "t.dict.yaml";
  // "#x" appears on both sides of the marker: the first is a comment, the second is data and gets
  // order 4. "short" has one column and uses up no order, and "丁" holds order 3 under "abd", which
  // explains the gap in the list for "abc".
  testing::write_text(path,
                      "# comment\n---\nname: t\ncolumns:\n  - text\n  - code\n  - weight\n...\n"
                      "#x\tabc\n"
                      "甲\tAbc\t1\n"
                      "乙\tabc\t5\n"
                      "丙\tabc\t1\n"
                      "丁\tabd\tbad\n"
                      "short\n"
                      "# no comment\n"
                      "#x\tabc\t1\r\n"
                      "甲\tabc\t1");
  LogCapture log;
  const auto table = load_codetable(path, true);
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->entry_count, 6u);
  ASSERT_EQ(table->codes.size(), 2u);
  const auto& abc = table->codes.at("abc");
  std::vector<std::pair<std::string, uint32_t>> got;
  for (const auto& e : abc) got.emplace_back(e.text, e.order);
  // Heavier first; equal weights keep file order; the same text twice gives two entries.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, uint32_t>>{{"乙", 1}, {"甲", 0}, {"丙", 2}, {"#x", 4}, {"甲", 5}}));
  EXPECT_EQ(table->codes.at("abd")[0].weight, 0);
  // Both counts are taken before the second load below, which logs a summary of its own into the
  // same capture.
  EXPECT_EQ(log.count("Loaded codetable: " + path.string() + " (2 keys, 6 entries)"), 1u);
  EXPECT_EQ(log.count("列数不足 1 行、text或code为空 0 行、权重无法解析 1 处"), 1u);

  // Without lower-casing the code keeps its case.
  EXPECT_TRUE(load_codetable(path, false)->codes.contains("Abc"));
}

// Separates real errors from files that load with a complaint. A missing file and invalid UTF-8
// fail, whereas a file without a separator line succeeds with no entries.
TEST(LoadCodetable, ReportsWhatCannotBeRead) {
  kavelune::testing::TempDir dir;
  testing::write_text(dir / "bad.dict.yaml", "...\n\xff\xfe\tx\n");
  testing::write_text(dir / "cut.dict.yaml", "---\nname: x\n... \n字\ta\n");
  testing::write_text(dir / "heavy.dict.yaml", "columns: [text, code, weight]\n...\n字\ta\t20000\n词\tb\t5\n");
  EXPECT_FALSE(load_codetable(dir / "missing.dict.yaml", false));
  EXPECT_FALSE(load_codetable(dir / "bad.dict.yaml", false));

  // Starts after the failing loads and is shared by the two that succeed.
  LogCapture log;
  const auto cut = load_codetable(dir / "cut.dict.yaml", false);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->entry_count, 0u);
  // "... " with a trailing space is no separator, so the line below it is not read as an entry.
  EXPECT_EQ(log.count("缺少 YAML 正文分隔行"), 1u);

  ASSERT_TRUE(load_codetable(dir / "heavy.dict.yaml", false));
  // Of the weights 20000 and 5 both are positive and one exceeds 10000, hence 1 of 2 and 50.0%.
  EXPECT_EQ(log.count("1 / 2 个正权重越界（50.0%），最大权重 20000"), 1u);
}

}  // namespace
}  // namespace kavelune::lexicon
