/*
 * Checks the TOML text that carries a user's changes to the quick formats: how stored records are
 * written, how ids are quoted, how the text is read back, and how it is applied to a store. The
 * first tests work on text and values alone. The last two use a store and follow records through
 * render, parse and apply, with and without replace. Rendered text is compared whole, so a changed
 * space, heading or order in the writer shows up here.
 */
#include "kavelune/quick/user_file.h"

#include <gtest/gtest.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/store/store_testing.h"

namespace kavelune::quick {
namespace {

using store::QuickFormatMove;
using store::QuickFormatRecord;
using Records = std::vector<std::pair<std::string, QuickFormatRecord>>;

// A second copy of the header that the renderer writes: a change of its wording has to be made in
// both places.
constexpr std::string_view kHeader =
    "# KaveluneInput 快捷输入 · 用户设置\n#\n"
    "# 本文件只记录**你的改动**（调序 / 停用 / 自定义条目），不含出厂格式表本身。\n"
    "# 因此升级到新版本后，出厂新增的写法照样会出现——导出完整表就没有这个好处了。\n#\n"
    "# 格式模板与出厂顺序在 system.quick.toml，与本文件各管一段，互不覆盖。\n"
    "# 可在设置页「词库管理 → 快捷输入」里导入本文件，也可手工编辑后再导入。\n";

TEST(QuickUserFile, WritesTheHeaderAndOneTablePerChangedKind) {
  // The size counts bytes, not characters: a Chinese character takes three bytes in UTF-8, so
  // replacing one by a Latin letter already changes the number.
  EXPECT_EQ(kHeader.size(), 478u);
  EXPECT_EQ(render_quick_user_file({}), kHeader);
  // A known kind with neither moves nor disabled ids gets no table and no section heading, so the
  // text is the same as for no records at all.
  EXPECT_EQ(render_quick_user_file({{"date", {}}}), kHeader);
  // The capture has to exist before the render below, which is what logs the warning.
  testing::LogCapture logs("warn");
  // One record holds only a disabled id, one only moves, and one a kind that the writer does not
  // know. The first two show that an empty list leaves out its line; the third is dropped and
  // logged although it holds an id.
  const Records records = {
      {"calc", {{}, {"calc.equation"}}},
      {"date", {{{"date.iso", 0}, {"date.lunar", 3}}, {}}},
      {"weekday", {{}, {"x"}}},
  };
  EXPECT_EQ(render_quick_user_file(records),
            std::string(kHeader) +
                "\n# 调序与停用（position 是该类候选内的 0-based 下标）\n"
                "\n[[adjust]]\nkind = 'calc'\ndisabled = ['calc.equation']\n"
                "\n[[adjust]]\nkind = 'date'\nmoved = [{ id = 'date.iso', position = 0 }, { id = 'date.lunar', position = 3 }]\n");
  EXPECT_TRUE(logs.has("快捷输入导出: 跳过未知类别 weekday（可能来自更高版本）"));
}

TEST(QuickUserFile, QuotesIdsAsTomlStrings) {
  struct Case {
    std::string_view value, quoted;
  };
  // Single quotes are used while the text holds neither a single quote nor a control character
  // other than tab. Otherwise the text goes in double quotes, with backslash, double quote and
  // control characters escaped, but a tab still written as it is. So it's\x, which has an
  // apostrophe, gets its backslash doubled, while tab\there with a real tab stays in single
  // quotes.
  for (const Case& c : std::initializer_list<Case>{{"date.iso", "'date.iso'"},
                                                   {"it's", "\"it's\""},
                                                   {"it's\\x", "\"it's\\\\x\""},
                                                   {"a\"b'", "\"a\\\"b'\""},
                                                   {"line\nfeed", "\"line\\nfeed\""},
                                                   {"tab\there", "'tab\there'"},
                                                   {"it's\ttab", "\"it's\ttab\""},
                                                   {"bell\x07", "\"bell\\u0007\""}}) {
    EXPECT_EQ(toml_quote(c.value), c.quoted) << c.value;
    // Whatever is written reads back as the same id.
    auto back = parse_quick_user_file("[[adjust]]\nkind = 'date'\ndisabled = [" + toml_quote(c.value) + "]\n");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->adjust.at(0).disabled.at(0), c.value);
  }
}

TEST(QuickUserFile, ReadsEntriesAndWarnsAboutBadOnes) {
  const auto file = parse_quick_user_file(R"(
top = 'ignored'
[[formats]]
id = 'mine'
kind = 'date'
text = '$Y/$M'
other = 1
[[formats]]
kind = 'date'
text = '$Y'
[[formats]]
id = 'k'
kind = 'Date'
text = '$Y'
[[formats]]
id = 't'
kind = 'number'
text = '$Y'
[[adjust]]
kind = 'date'
moved = [{ id = 'a', position = 2 }, { id = '  ', position = 1 }]
disabled = ['x', ' ']
[[adjust]]
kind = 'Date'
disabled = ['lost']
[[adjust]]
kind = 'date'
moved = [['b']]
disabled = ['y']
)");
  ASSERT_TRUE(file) << file.error().message;
  // Four [[formats]] tables go in and one comes out: the second has no id, the third an unknown
  // kind, and the fourth a variable that its kind does not support. The unknown keys `top` and
  // `other` are passed over without a warning.
  ASSERT_EQ(file->custom.size(), 1u);
  // A table without `position` gets order 0.
  EXPECT_EQ(file->custom[0], (QuickFormat{"mine", "$Y/$M", 0, QuickKind::date}));
  ASSERT_EQ(file->adjust.size(), 1u);
  // Both date tables end up in one adjustment, in file order. A move may also be written as an
  // array: ['b'] gives the id and leaves the position at 0. The blank id is dropped from both
  // lists, but only the blank move leaves a warning.
  EXPECT_EQ(file->adjust[0], (QuickUserAdjust{QuickKind::date, {{"a", 2}, {"b", 0}}, {"x", "y"}}));
  EXPECT_EQ(file->warnings, (std::vector<std::string>{"有一条自定义条目缺 id", "条目 k：未知类别 Date",
                                                      "条目 t：kind=number 不支持变量 $Y", "date 类的一条移动规则缺 id",
                                                      "调整段：未知类别 Date"}));
  const auto comments = parse_quick_user_file("# only a comment\n");
  ASSERT_TRUE(comments);
  EXPECT_TRUE(comments->adjust.empty() && comments->custom.empty() && comments->warnings.empty());
}

TEST(QuickUserFile, RejectsValuesOfTheWrongType) {
  // A value of the wrong type fails the whole read, whereas an unknown kind costs only its own
  // entry. A position has to be a whole number from 0 to 2147483647, so -1, 1.5 and 2147483648 are
  // all refused.
  for (std::string_view text : {"adjust = 'x'", "formats = 1", "[[adjust]]\nkind = 1",
                                "[[adjust]]\nkind = 'date'\nmoved = [{ id = 'a', position = -1 }]",
                                "[[adjust]]\nkind = 'date'\nmoved = [{ id = 'a', position = 1.5 }]",
                                "[[adjust]]\nkind = 'date'\ndisabled = [1]",
                                "[[formats]]\nid = 'a'\nkind = 'date'\ntext = '$Y'\nposition = 2147483648", "not toml ["}) {
    EXPECT_FALSE(parse_quick_user_file(text).has_value()) << text;
  }
  // The largest position that fits a signed 32-bit integer is still accepted, one below the
  // refused value above.
  const auto edge = parse_quick_user_file("[[formats]]\nid = 'a'\nkind = 'date'\ntext = '$Y'\nposition = 2147483647");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->custom.at(0).order, 2147483647);
}

class QuickUserFileStore : public store::testing::StoreTest {};

TEST_F(QuickUserFileStore, ExportedTextAppliedWithReplaceReproducesTheRecords) {
  ASSERT_TRUE(store->move_quick_format("date", "date.lunar", 0));
  ASSERT_TRUE(store->move_quick_format("date", "date.iso", 2));
  // With false as the last argument the id lands on the disabled list, which is why the import
  // further down counts three of them.
  ASSERT_TRUE(store->set_quick_format_disabled("date", "date.cn", false));
  // The apostrophe sends this id through the double-quoted form, so the round trip covers both
  // ways of quoting.
  ASSERT_TRUE(store->set_quick_format_disabled("date", "it's", false));
  ASSERT_TRUE(store->set_quick_format_disabled("calc", "calc.equation", false));
  const Records before = store->list_quick_formats().value();
  const std::string text = render_quick_user_file(before);

  // Made after the export, so the text knows nothing of it: the records can equal `before` again
  // only if replace also removes kinds that the file does not mention.
  ASSERT_TRUE(store->move_quick_format("number", "number.digits", 1));
  const auto file = parse_quick_user_file(text);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(apply_quick_user_file(*store, *file, true), (QuickApplyCounts{2, 3}));
  EXPECT_EQ(store->list_quick_formats().value(), before);

  // A text of comments only clears everything with replace and changes nothing without.
  const auto empty = parse_quick_user_file("# nothing\n").value();
  EXPECT_EQ(apply_quick_user_file(*store, empty, false), (QuickApplyCounts{0, 0}));
  EXPECT_EQ(store->list_quick_formats().value(), before);
  EXPECT_EQ(apply_quick_user_file(*store, empty, true), (QuickApplyCounts{0, 0}));
  EXPECT_TRUE(store->list_quick_formats().value().empty());
}

TEST_F(QuickUserFileStore, MergingPutsImportedMovesFirstAndRepeatsLast) {
  // The store and the file overlap on purpose of the merge: `a` is moved in both, `x` is disabled
  // in both, while `old` and `z` are in the store alone.
  ASSERT_TRUE(store->move_quick_format("date", "old", 5));
  ASSERT_TRUE(store->move_quick_format("date", "a", 9));
  ASSERT_TRUE(store->set_quick_format_disabled("date", "x", false));
  ASSERT_TRUE(store->set_quick_format_disabled("date", "z", false));
  const auto file = parse_quick_user_file(
                        "[[adjust]]\nkind = 'date'\nmoved = [{ id = 'a', position = 1 }, { id = 'b', position = 2 }]\n"
                        "disabled = ['x']\n")
                        .value();
  ASSERT_TRUE(apply_quick_user_file(*store, file, false));
  const Records after = store->list_quick_formats().value();
  ASSERT_EQ(after.size(), 1u);
  // The imported moves come first and win, so `a` goes from position 9 to 1; `old`, which the file
  // does not name, keeps 5 and follows them.
  EXPECT_EQ(after[0].second.moved,
            (std::vector<QuickFormatMove>{{"a", 1}, {"b", 2}, {"old", 5}}));
  // `x` was already disabled and is imported again: it is listed once, and at the end, behind `z`.
  EXPECT_EQ(after[0].second.disabled, (std::vector<std::string>{"z", "x"}));
}

}  // namespace
}  // namespace kavelune::quick
