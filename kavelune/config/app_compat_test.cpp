#include "kavelune/config/app_compat.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/test_dir.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using kavelune::testing::read_text;
using kavelune::testing::write_text;

AppCompatRule rule(std::string process) {
  AppCompatRule r;
  r.process = std::move(process);
  return r;
}

std::vector<std::string> processes(const std::vector<AppCompatRule>& rules) {
  std::vector<std::string> out;
  for (const AppCompatRule& r : rules) out.push_back(r.process);
  return out;
}

TEST(ReadCompatFile, ReadsEveryFieldAndRefusesWrongValues) {
  kavelune::testing::TempDir tmp;
  const fs::path file = tmp / "compat.toml";
  write_text(file, R"(
title = "ignored"
[[apps]]
process = "WeChat.exe"
comment = "聊天"
caret_use_top = true
first_show_mode = "instant"
initial_mode = "EN"
initial_punct = "Chinese"
host_render = true
auto_pair = false
smart_method = "hold_composition"
caret_offset_x = -2147483648
caret_offset_y = 12
unknown_key = [1, 2]

[[apps]]
process = "code.exe"
initial_mode = "cn"
)");
  const std::optional<std::vector<AppCompatRule>> rules = read_compat_file(file);
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->size(), 2u);
  const AppCompatRule& r = (*rules)[0];
  EXPECT_EQ(r.process, "WeChat.exe");
  EXPECT_EQ(r.comment, "聊天");
  EXPECT_TRUE(r.caret_use_top);
  EXPECT_EQ(r.first_show_mode, FirstShowMode::instant);
  EXPECT_EQ(r.initial_mode, InitialLanguage::english);
  EXPECT_EQ(r.initial_punct, InitialLanguage::chinese);
  EXPECT_TRUE(r.host_render);
  EXPECT_EQ(r.auto_pair, false);
  EXPECT_EQ(r.smart_method, SmartMethod::hold_composition);
  EXPECT_EQ(r.caret_offset_x, INT32_MIN);
  EXPECT_EQ(r.caret_offset_y, 12);
  EXPECT_EQ((*rules)[1], rule("code.exe"));  // an unknown language is not set, not an error

  write_text(file, "x = 1\n");
  EXPECT_EQ(read_compat_file(file), std::vector<AppCompatRule>{});

  for (std::string_view bad : {
           "[[apps]]\nprocess = \"a.exe\"\nfirst_show_mode = \"Fast\"\n",
           "[[apps]]\nsmart_method = \"replace\"\n",
           "[[apps]]\nhost_render = \"true\"\n",
           "[[apps]]\ninitial_mode = 1\n",
           "[[apps]]\ncaret_offset_x = 2147483648\n",
           "[[apps]]\ncaret_offset_y = -2147483649\n",
           "[[apps]]\ncaret_offset_y = 1.5\n",
           "[[apps]]\nprocess = 3\n",
           "apps = 1\n",
           "apps = [1]\n",
           "[[apps]]\nprocess = \"a.exe\"\nprocess = \"b.exe\"\n",
           "[[apps]\n",
           "[[apps]]\ncomment = \"\xFF\"\n",
       }) {
    write_text(file, bad);
    EXPECT_EQ(read_compat_file(file), std::nullopt) << bad;
  }
  EXPECT_EQ(read_compat_file(tmp / "missing.toml"), std::nullopt);
}

TEST(AppCompat, UserRulesReplaceSystemRulesOfTheSameProcess) {
  AppCompatRule sys_a = rule("Notepad.exe");
  sys_a.comment = "system 1";
  AppCompatRule sys_b = rule("notepad.EXE");
  sys_b.comment = "system 2";
  AppCompatRule sys_keep = rule("word.exe");
  sys_keep.host_render = true;
  AppCompatRule user_a = rule("NOTEPAD.exe");
  user_a.comment = "user";
  AppCompatRule user_b = rule("Term.exe");
  user_b.host_render = true;
  AppCompatRule user_c = rule("term.exe");
  user_c.host_render = true;
  user_c.comment = "later";

  const AppCompat compat = AppCompat::merge({sys_a, sys_keep, sys_b}, {user_a, user_b, user_c, rule("")});
  EXPECT_THAT(processes(compat.rules()), ElementsAre("word.exe", "NOTEPAD.exe", "Term.exe", "term.exe", ""));
  ASSERT_NE(compat.find_rule("notepad.exe"), nullptr);
  EXPECT_EQ(compat.find_rule("notepad.exe")->comment, "user");
  ASSERT_NE(compat.find_rule("TERM.EXE"), nullptr);
  EXPECT_EQ(compat.find_rule("TERM.EXE")->comment, "later");  // the last of the same name
  EXPECT_EQ(compat.find_rule("notepad"), nullptr);
  EXPECT_EQ(compat.find_rule(" notepad.exe"), nullptr);
  ASSERT_NE(compat.find_rule(""), nullptr);  // a rule without a name answers the empty name only
  EXPECT_THAT(host_render_processes(compat.rules()), ElementsAre("word.exe", "Term.exe", "term.exe"));

  // An empty user layer changes nothing.
  EXPECT_THAT(processes(AppCompat::merge({sys_a, sys_b}, {}).rules()), ElementsAre("Notepad.exe", "notepad.EXE"));
  EXPECT_TRUE(AppCompat{}.rules().empty());
}

TEST(AppCompat, LoadSkipsMissingAndBrokenLayers) {
  kavelune::testing::TempDir tmp;
  fs::create_directories(tmp / "system");
  fs::create_directories(tmp / "user");
  write_text(tmp / "system" / "compat.toml", "[[apps]]\nprocess = \"a.exe\"\n[[apps]]\nprocess = \"b.exe\"\n");
  write_text(tmp / "user" / "compat.toml", "[[apps]]\nprocess = \"B.exe\"\nhost_render = 1\n");
  EXPECT_THAT(processes(AppCompat::load(tmp / "system", tmp / "user").rules()), ElementsAre("a.exe", "b.exe"));
  write_text(tmp / "user" / "compat.toml", "[[apps]]\nprocess = \"B.exe\"\n");
  EXPECT_THAT(processes(AppCompat::load(tmp / "system", tmp / "user").rules()), ElementsAre("a.exe", "B.exe"));
  EXPECT_THAT(processes(AppCompat::load(std::nullopt, tmp / "user").rules()), ElementsAre("B.exe"));
  EXPECT_THAT(processes(AppCompat::load(tmp / "nowhere", std::nullopt).rules()), ElementsAre());
}

constexpr std::string_view kHeader =
    "# 用户层应用兼容规则（覆盖 / 追加系统层 data/compat.toml）\n"
    "#\n"
    "# ⚠ 本文件由输入法右键菜单自动管理，每次通过菜单切换开关都会整份重写，\n"
    "#   手写的注释与排版不会保留。需要长期留存的说明请写在系统层 compat.toml。\n"
    "#\n"
    "# 合并语义：同名进程（不区分大小写）整条覆盖系统层，系统层其余规则保留。\n"
    "# 字段说明见系统层 data/compat.toml 顶部注释。\n"
    "\n";

TEST(SerializeCompatRules, WritesHeaderAndNonDefaultKeysInFieldOrder) {
  AppCompatRule full = rule("Full \"Name\".exe");
  full.comment = "行一\n\t\\ end";
  full.caret_use_top = true;
  full.first_show_mode = FirstShowMode::wait;
  full.initial_mode = InitialLanguage::english;
  full.initial_punct = InitialLanguage::chinese;
  full.host_render = true;
  full.auto_pair = false;
  full.smart_method = SmartMethod::delete_replace;
  full.caret_offset_x = 3;
  full.caret_offset_y = -7;
  const Result<std::string> text = serialize_compat_rules(std::vector<AppCompatRule>{rule("plain.exe"), full});
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(*text, std::string(kHeader) +
                       "[[apps]]\n"
                       "process = \"plain.exe\"\n"
                       "first_show_mode = \"fast\"\n"
                       "\n"
                       "[[apps]]\n"
                       "process = \"Full \\\"Name\\\".exe\"\n"
                       "comment = \"行一\\n\\t\\\\ end\"\n"
                       "caret_use_top = true\n"
                       "first_show_mode = \"wait\"\n"
                       "initial_mode = \"english\"\n"
                       "initial_punct = \"chinese\"\n"
                       "host_render = true\n"
                       "auto_pair = false\n"
                       "smart_method = \"delete_replace\"\n"
                       "caret_offset_x = 3\n"
                       "caret_offset_y = -7\n");

  // What is written reads back as the same rules.
  kavelune::testing::TempDir tmp;
  write_text(tmp / "compat.toml", *text);
  EXPECT_EQ(read_compat_file(tmp / "compat.toml"), (std::vector<AppCompatRule>{rule("plain.exe"), full}));

  EXPECT_FALSE(serialize_compat_rules(std::vector<AppCompatRule>{rule("bad\xFF.exe")}));
}

TEST(SetUserCompat, ChangesTheFirstMatchingRuleOrAppendsOne) {
  kavelune::testing::TempDir tmp;
  const fs::path user = tmp / "new" / "user";  // created by the first change
  ASSERT_TRUE(set_user_compat_first_show_mode(user, "Code.exe", FirstShowMode::instant));
  EXPECT_EQ(read_text(user / "compat.toml"),
            std::string(kHeader) + "[[apps]]\nprocess = \"Code.exe\"\nfirst_show_mode = \"instant\"\n");

  AppCompatRule first = rule("app.exe");
  first.comment = "first";
  AppCompatRule second = rule("APP.exe");
  second.comment = "second";
  write_text(user / "compat.toml", serialize_compat_rules(std::vector<AppCompatRule>{first, second}).value());
  ASSERT_TRUE(set_user_compat_auto_pair(user, "App.EXE", true));
  std::vector<AppCompatRule> rules = read_compat_file(user / "compat.toml").value();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].auto_pair, true);
  EXPECT_EQ(rules[1].auto_pair, std::nullopt);
  // The menu changed the first rule, but the lookup still answers with the last.
  EXPECT_EQ(AppCompat::load(std::nullopt, user).find_rule("app.exe")->comment, "second");

  ASSERT_TRUE(set_user_compat_auto_pair(user, "app.exe", std::nullopt));  // the rule stays, the key goes
  rules = read_compat_file(user / "compat.toml").value();
  EXPECT_EQ(rules, (std::vector<AppCompatRule>{first, second}));
  EXPECT_THAT(read_text(user / "compat.toml"), ::testing::Not(HasSubstr("auto_pair")));
}

TEST(SetUserCompat, AnUnreadableUserFileIsNeverReplaced) {
  kavelune::testing::TempDir tmp;
  for (std::string_view broken : {"[[apps]]\nprocess = \"a.exe\"\nauto_pair = \"yes\"\n", "[[apps\n",
                                  "[[apps]]\nprocess = \"a\xFF\"\n", "[[apps]]\ncaret_offset_x = 99999999999\n"}) {
    write_text(tmp / "compat.toml", broken);
    const Result<void> set = set_user_compat_auto_pair(tmp.path(), "b.exe", true);
    ASSERT_FALSE(set) << broken;
    EXPECT_THAT(set.error().message, HasSubstr("compat.toml")) << broken;
    EXPECT_EQ(read_text(tmp / "compat.toml"), broken);
    EXPECT_FALSE(fs::exists(tmp / "compat.toml.tmp"));
  }
}

TEST(SetUserCompat, ConcurrentChangesAreAllKept) {
  kavelune::testing::TempDir tmp;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int j = 0; j < 5; ++j) {
        EXPECT_TRUE(set_user_compat_first_show_mode(tmp.path(), fmt::format("p{}_{}.exe", i, j), FirstShowMode::wait));
      }
    });
  }
  threads.clear();
  EXPECT_EQ(read_compat_file(tmp / "compat.toml").value_or(std::vector<AppCompatRule>{}).size(), 40u);
}

}  // namespace
}  // namespace kavelune::config
