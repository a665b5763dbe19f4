/*
 * Checks the format table in three steps: the built-in rows, loading from a file, and the user's
 * arrangement. The loading cases write a real system.quick.toml into a temporary directory and go
 * through load_quick_format_file, so reading, parsing, checking and sorting are exercised
 * together. Results are mostly compared as lists of ids, which show both the selection and the
 * order.
 */
#include "kavelune/quick/format_table.h"

#include <gtest/gtest.h>

#include "kavelune/base/file.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/quick/template.h"

namespace kavelune::quick {
namespace {

std::vector<std::string> ids(const QuickFormatTable& table) {
  std::vector<std::string> out;
  for (const QuickFormat& f : table) out.push_back(f.id);
  return out;
}

// The overload for formats_of_kind, which returns pointers into the table instead of copies.
std::vector<std::string> ids(const std::vector<const QuickFormat*>& list) {
  std::vector<std::string> out;
  for (const QuickFormat* f : list) out.push_back(f->id);
  return out;
}

TEST(QuickFormatTable, BuiltinTableHasTwentyFiveFormatsInKindOrder) {
  const QuickFormatTable table = builtin_quick_formats();
  ASSERT_EQ(table.size(), 25u);
  EXPECT_EQ(table[0], (QuickFormat{"date.cn", "$Y年$M月$D日", 1, QuickKind::date}));
  // The last date row and the first month_day row together show that order restarts at 1 for each
  // kind.
  EXPECT_EQ(table[6], (QuickFormat{"date.lunar_ganzhi", "$LY年$LMD", 7, QuickKind::date}));
  EXPECT_EQ(table[7], (QuickFormat{"month_day.cn", "$M月$D日", 1, QuickKind::month_day}));
  EXPECT_EQ(table[24], (QuickFormat{"calc.equation", "$EXPR=$RESULT", 2, QuickKind::calc}));
  // The built-in rows are never validated when the table is built, so this is where a bad template
  // among them would show.
  for (const QuickFormat& f : table) EXPECT_TRUE(validate_template(f.kind, f.template_text)) << f.id;
}

struct FileCase {
  std::string_view name;
  std::string_view toml;
  std::vector<std::string> want;  // empty: the built-in table
  std::string_view warning;
};

TEST(QuickFormatTable, LoadsSystemFileOrFallsBack) {
  const std::vector<std::string> builtin = ids(builtin_quick_formats());
  // The cases fall into two groups. Broken syntax, a missing id or a position one past the 32-bit
  // maximum rejects the file, and the built-in table comes back. An unknown kind, an unsupported
  // variable or a repeated id costs only that entry. Kind names are case-sensitive, so 'Date' is
  // unknown. The last case also mixes table and array entries and has an extra top-level key that
  // must do no harm.
  for (const FileCase& c : std::initializer_list<FileCase>{
           {"one entry replaces everything", "[[formats]]\nid='d'\nkind='date'\ntext='$Y'\n", {"d"}, ""},
           {"empty", "formats = []\n", {}, "未产出任何有效条目"},
           {"not toml", "formats = [\n", {}, "解析失败"},
           {"missing id", "[[formats]]\nkind='date'\ntext='$Y'\n", {}, "解析失败"},
           {"position out of range", "[[formats]]\nid='a'\nkind='date'\ntext='$Y'\nposition=2147483648\n", {}, "解析失败"},
           {"capital kind skipped", "[[formats]]\nid='a'\nkind='Date'\ntext='$Y'\n[[formats]]\nid='b'\nkind='date'\ntext='$Y'\n",
            {"b"}, "跳过 id=a —— 未知 kind Date"},
           {"bad template skipped", "[[formats]]\nid='a'\nkind='number'\ntext='$Y'\n[[formats]]\nid='b'\nkind='date'\ntext='$Y'\n",
            {"b"}, "跳过 id=a —— kind=number 不支持变量 $Y"},
           {"repeated id", "[[formats]]\nid='x'\nkind='date'\ntext='$Y'\n[[formats]]\nid='x'\nkind='date'\ntext='$M'\n"
                           "[[formats]]\nid='x'\nkind='month_day'\ntext='$M'\n",
            {"x", "x"}, "跳过重复 id=x（kind=date）"},
           {"positions and file order",
            "formats = [{id='a',kind='date',text='$Y'}, ['b','date','$Y'], {id='c',kind='date',text='$Y',position=-1},"
            " {id='d',kind='date',text='$Y',position=1}]\nother = 1\n",
            {"c", "a", "b", "d"}, ""},
       }) {
    // Created per case and before the load, so that it is in place when the warning is written.
    testing::LogCapture logs("warn");
    const kavelune::testing::TempDir dir;
    const auto path = dir.path() / "system.quick.toml";
    ASSERT_TRUE(replace_file(path, c.toml));
    const QuickFormatTable table = load_quick_format_file(path);
    EXPECT_EQ(ids(table), c.want.empty() ? builtin : c.want) << c.name;
    if (!c.warning.empty()) {
      EXPECT_TRUE(logs.has(c.warning)) << c.name;
    }
  }
  // No path at all stands for a file found in neither place, which has a warning of its own.
  testing::LogCapture logs("warn");
  EXPECT_EQ(ids(load_quick_format_file(std::nullopt)), builtin);
  EXPECT_TRUE(logs.has("两处均不存在"));
}

TEST(QuickFormatTable, AppliesTheUsersMovesAndSwitchedOffFormats) {
  const QuickFormatTable table = builtin_quick_formats();
  using R = store::QuickFormatRecord;
  struct Case {
    std::string_view name;
    R record;
    std::vector<std::string> want;
  };
  // Each record lists its moves first, newest at the front, and then the disabled ids. In the last
  // case iso and cn are off, so the iso move does nothing and slash goes to index 1 of the five
  // formats left, right after cn_hans.
  for (const Case& c : std::initializer_list<Case>{
           {"disabled", R{{}, {"date.iso"}},
            {"date.cn", "date.cn_hans", "date.basic", "date.slash", "date.lunar", "date.lunar_ganzhi"}},
           {"moves oldest first", R{{{"date.iso", 0}, {"date.lunar", 0}}, {}},
            {"date.iso", "date.lunar", "date.cn", "date.cn_hans", "date.basic", "date.slash", "date.lunar_ganzhi"}},
           {"past the end", R{{{"date.cn", 99}}, {}},
            {"date.cn_hans", "date.iso", "date.basic", "date.slash", "date.lunar", "date.lunar_ganzhi", "date.cn"}},
           {"unknown id", R{{{"nope", 0}}, {}},
            {"date.cn", "date.cn_hans", "date.iso", "date.basic", "date.slash", "date.lunar", "date.lunar_ganzhi"}},
           {"disabled and moved; positions among the rest", R{{{"date.iso", 0}, {"date.slash", 1}}, {"date.iso", "date.cn"}},
            {"date.cn_hans", "date.slash", "date.basic", "date.lunar", "date.lunar_ganzhi"}},
       }) {
    EXPECT_EQ(ids(formats_of_kind(table, QuickKind::date, c.record)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kavelune::quick
