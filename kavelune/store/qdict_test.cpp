#include "kavelune/store/qdict.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    out.emplace_back(text.substr(start, lf - start));
  }
  EXPECT_EQ(start, text.size()) << "the text ends with a LF";
  return out;
}

std::string doc(std::string_view sections, std::string_view body) {
  return "kavelune_dict:\n  version: 1\n  sections:\n" + std::string(sections) + "\n" + std::string(body);
}

TEST(QdictWriter, DocumentLayout) {
  ExportSections s;
  s.words.emplace();
  EXPECT_THAT(lines_of(write_qdict_document(s, "2025-01-02T03:04:05+08:00", "wubi86", "codetable")),
              ElementsAre("# KaveluneInput 用户数据文件", "kavelune_dict:", "  version: 1", "  generator: KaveluneInput",
                          "  exported_at: 2025-01-02T03:04:05+08:00", "  schema_id: wubi86", "  engine_type: codetable",
                          "  sections:", "    words:", "      columns: [code, text, weight, count]", "",
                          "--- !words"));
  s.freq = std::vector<FreqRow>{{"a", "啊", 3, -5}};
  s.shadow = std::vector<ShadowRow>{{"pin", "a", "啊", 2, std::nullopt}, {"del", "b", "吧", 9, "x"}};
  const std::string text = write_qdict_document(s, "t", "", "");
  EXPECT_THAT(text, Not(HasSubstr("schema_id")));
  EXPECT_THAT(text, Not(HasSubstr("engine_type")));
  EXPECT_THAT(text, HasSubstr("    freq:\n      columns: [code, text, count, last_used]\n    shadow:\n"
                              "      columns: [action, code, word, position, cand_id]\n\n--- !words\n\n--- !freq\n"
                              "a\t啊\t3\t-5\n\n--- !shadow\npin\ta\t啊\t2\t\ndel\tb\t吧\t\t\n"));
  const auto shadow = parse_shadow_section(text).value();
  EXPECT_THAT(shadow.rows, ElementsAre(ShadowRow{"pin", "a", "啊", 2, std::nullopt}, ShadowRow{"del", "b", "吧", 0, std::nullopt}));
  EXPECT_EQ(parse_freq_section(text).value().rows, s.freq);
  EXPECT_THAT(lines_of(write_qdict_phrases(std::vector<PhraseEntry>{{"dz", "地址", 5, 1, false}}, "")),
              ElementsAre("# KaveluneInput 用户数据文件", "kavelune_dict:", "  version: 1", "  generator: KaveluneInput",
                          "  exported_at: ", "  sections:", "    phrases:",
                          "      columns: [code, text, weight, position, enabled]", "", "--- !phrases",
                          "dz\t地址\t5\t1\t0"));
}

TEST(QdictFields, EscapesReadBack) {
  struct Case {
    std::string_view text, escaped;
  };
  for (const Case& c : std::initializer_list<Case>{{"plain 字", "plain 字"},
                                                   {"a\tb\nc\\d", "a\\tb\\nc\\\\d"},
                                                   {"ends\r", "ends\\r"},
                                                   {"--- !words", "\\--- \\!words"},
                                                   {"a--- !shadow", "a--- \\!shadow"},
                                                   {"---x", "\\---x"},
                                                   {"-- x", "-- x"}}) {
    EXPECT_EQ(escape_field(c.text), c.escaped) << c.text;
    EXPECT_EQ(unescape_field(c.escaped), c.text) << c.text;
  }
  // Backslash pairs that mean nothing, and a lone final backslash, stay as written.
  EXPECT_EQ(unescape_field("a\\x\\"), "a\\x\\");
}

// Random fields built from the characters that matter survive a document round trip.
TEST(QdictFields, RandomRowsRoundTrip) {
  const std::vector<std::string> pieces = {"\\", "\n", "\t", "\r", "-", "---", "--- !", "--- !words", "!", " ",
                                           "\xe3\x80\x80", "字", "a", "n", "t", "#", "\\n"};
  std::mt19937 rng(13);
  auto random_text = [&](bool non_empty) {
    std::string s;
    const size_t n = rng() % 6 + (non_empty ? 1 : 0);
    for (size_t i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    ExportSections s;
    s.words.emplace();
    s.shadow.emplace();
    for (int i = 0; i < 4; ++i) {
      s.words->push_back({random_text(false), random_text(false), static_cast<int32_t>(rng()), static_cast<uint32_t>(rng())});
      s.shadow->push_back({"pin", random_text(true), random_text(true), static_cast<int32_t>(rng() % 9),
                           rng() % 2 ? std::optional<std::string>(random_text(true)) : std::nullopt});
    }
    const std::string text = write_qdict_document(s, "t", "x", "y");
    const auto words = parse_word_section(text, "words").value();
    const auto shadow = parse_shadow_section(text).value();
    ASSERT_EQ(words.rows, *s.words) << text;
    ASSERT_EQ(words.skipped, 0u);
    ASSERT_EQ(shadow.rows, *s.shadow) << text;
    ASSERT_EQ(shadow.skipped, 0u);
  }
}

TEST(QdictHeader, ChecksRootAndVersion) {
  struct Case {
    std::string_view header;
    std::string_view error;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"kavelune_dict:\n  version: 1", ""},
           {"kavelune_dict:\n  version:1", ""},
           {"kavelune_dict:\n  version: 2\n  version: 1", ""},
           {"kavelune_dict:\n  version: 2", "不支持的 KaveluneDict 版本（需 version: 1）"},
           {"other:\n  version: 1", "不是 KaveluneDict 文件（缺 kavelune_dict 头）"}}) {
    Result<void> got = check_qdict_header(c.header);
    EXPECT_EQ(got ? "" : got.error().message, c.error) << c.header;
  }
  const std::string d = doc("    words:\n", "--- !words\n--- !temp_words\n\n--- !words\n--- ! \n");
  EXPECT_THAT(qdict_section_names(d), ElementsAre("words", "temp_words"));
  const std::string h = "kavelune_dict:\n  schema_id:\n  schema_id: wubi86 \n   engine_type: codetable\n---";
  EXPECT_EQ(qdict_header_value(h, "schema_id"), "wubi86");
  EXPECT_EQ(qdict_header_value(h, "engine_type"), "codetable");
  EXPECT_EQ(qdict_header_value(h, "missing"), std::nullopt);
  EXPECT_EQ(parse_word_section("kavelune_dict:\n  version: 2\n--- !words\na\tb\n", "words").error().message,
            "不支持的 KaveluneDict 版本（需 version: 1）");
}

TEST(QdictReader, ColumnsSkipsAndLineEnds) {
  const std::string d = doc("    words:\n      columns: [text, code]\n    freq:\n",
                            "--- !words\n字\tzi\t9\r\nabc\n   \n\n词\tci\n---\nstray\tline\n--- !freq\na\tb\t1\t2\n");
  const auto words = parse_word_section(d, "words").value();
  EXPECT_THAT(words.rows, ElementsAre(WordRow{"zi", "字", 0, 0}, WordRow{"ci", "词", 0, 0}, WordRow{"line", "stray", 0, 0}));
  EXPECT_EQ(words.skipped, 2u);  // "abc" and the stray "---"
  EXPECT_THAT(parse_freq_section(d).value().rows, ElementsAre(FreqRow{"a", "b", 1, 2}));
  const auto missing = parse_word_section(d, "temp_words").value();
  EXPECT_THAT(missing.rows, IsEmpty());
  EXPECT_EQ(missing.skipped, 0u);
  // Numbers: "+" allowed, anything else 0; a section marker only counts as a whole line.
  const std::string n = doc("", "--- !words\na\tb\t+5\t-1\nc\t--- !freq\tx\t7\n--- !freq\n");
  EXPECT_THAT(parse_word_section(n, "words").value().rows,
              ElementsAre(WordRow{"a", "b", 5, 0}, WordRow{"c", "--- !freq", 0, 7}));
  EXPECT_THAT(parse_freq_section(n).value().rows, IsEmpty());
  const auto shadow = parse_shadow_section(doc("", "--- !shadow\n pin \ta\tb\t3\tid\nhide\ta\tb\npin\t\tb\npin\ta\n"))
                          .value();
  EXPECT_THAT(shadow.rows, ElementsAre(ShadowRow{"pin", "a", "b", 3, "id"}));
  EXPECT_EQ(shadow.skipped, 3u);
}

TEST_F(StoreTest, PhrasesImportKeepsSystemOverridesAndExportLeavesSystemOut) {
  ASSERT_TRUE(store->put_phrase("dz", "地址", PhraseValue{1, 0, true, true, false}));
  const std::string d = doc("", "--- !phrases\ndz\t地址\t7\t2\tTRUE\nyx\t邮箱\t3\t0\tyes\nxx\t短\t1\t0\n"
                                "a\tb\t0\t0\tTrue\n");
  EXPECT_EQ(import_phrases(*store, d), (PhraseImportCounts{3, 1}));
  EXPECT_EQ(store->get_phrase("dz", "地址").value(), (PhraseValue{7, 2, true, false, true}));
  EXPECT_EQ(store->get_phrase("yx", "邮箱").value(), (PhraseValue{3, 0, false, false, false}));
  EXPECT_EQ(store->get_phrase("a", "b").value().value().enabled, true);
  EXPECT_EQ(import_phrases(*store, doc("", "--- !words\n")), (PhraseImportCounts{0, 0}));
  EXPECT_EQ(import_phrases(*store, "nothing").error().message, "不是 KaveluneDict 文件（缺 kavelune_dict 头）");
  ASSERT_TRUE(store->put_phrase("sys", "系统", PhraseValue{1, 0, true, true, false}));
  const std::string exported = export_user_phrases(*store, "").value();
  EXPECT_THAT(exported, Not(HasSubstr("系统")));
  EXPECT_THAT(exported, HasSubstr("\n--- !phrases\na\tb\t0\t0\t1\ndz\t地址\t7\t2\t1\n"));
}

}  // namespace
}  // namespace kavelune::store
