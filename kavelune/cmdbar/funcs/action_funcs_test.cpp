#include <gtest/gtest.h>

#include "kavelune/cmdbar/funcs/funcs_testing.h"

namespace kavelune::cmdbar {
namespace {

using testing::Case;
using testing::FakeContext;
using testing::RecordingHosts;
using testing::run;

struct Hosted : ::testing::Test {
  Hosted() { context.hosts = testing::all_hosts(hosts); }
  std::shared_ptr<RecordingHosts> hosts = std::make_shared<RecordingHosts>();
  FakeContext context;
};

TEST_F(Hosted, EachActionCallsItsHostOnce) {
  struct Row {
    std::string_view source, call;
  };
  for (const Row& r : std::initializer_list<Row>{
           {"{open('C:\\\\x y')}", "open(C:\\x y)"},
           {"{proc.shell('dir', ' term , ,pwsh ')}", "shell(dir, term|pwsh, )"},
           {"{proc.shell('dir', cwd='D:\\\\w')}", "shell(dir, , D:\\w)"},
           {"{key.tap('Ctrl+C')}", "tap(Ctrl+C)"},
           {"{key.seq('Home', 'Shift+End')}", "seq(Home, Shift+End)"},
           {"{key.hold('Shift')}", "hold(Shift)"},
           {"{key.release('Shift')}", "release(Shift)"},
           {"{key.type('hello')}", "type_text(hello)"},
           {"{clip.copy('x')}", "clip.copy(x)"},
           {"{clip.paste()}", "clip.paste()"},
           {"{web.search(' Google ', 'a b&c')}", "open(https://www.google.com/search?q=a+b%26c)"},
           {"{web.search('zdic', '中')}", "open(https://www.zdic.net/hans/%E4%B8%AD)"},
           {"{web.search('BAIDU', '')}", "open(https://www.baidu.com/s?wd=)"},
           {"{kavelune.cli('  schema   list ')}", "cli(schema, list)"},
           {"{kavelune.cli('schema list', 'x y', '')}", "cli(schema list, x y, )"},
       }) {
    hosts->calls.clear();
    EXPECT_EQ(run(r.source, context), "") << r.source;
    EXPECT_EQ(hosts->calls, std::vector<std::string>{std::string(r.call)}) << r.source;
  }
}

TEST_F(Hosted, ProcRunChecksItsOptionsBeforeStarting) {
  EXPECT_EQ(run("{proc.run('notepad.exe', 'a \"b\"', 'c', cwd='D:\\\\', verb='runas', show='min')}", context), "");
  ASSERT_EQ(hosts->runs.size(), 1u);
  EXPECT_EQ(hosts->runs[0], (ProcRunRequest{"notepad.exe", {"a \"b\"", "c"}, "D:\\", "runas", "min"}));
  EXPECT_EQ(run("{proc.run('notepad.exe', verb='')}", context), "");
  EXPECT_EQ(hosts->runs[1], (ProcRunRequest{"notepad.exe", {}, "", "", ""}));
  EXPECT_EQ(run("{proc.run('notepad.exe')}", context), "");
  EXPECT_EQ(hosts->runs[2], hosts->runs[1]);

  hosts->calls.clear();
  for (const Case& c : std::initializer_list<Case>{
           {"{proc.run('x', verb='RunAs')}",
            "error: proc.run: verb 不支持 RunAs（支持: open / runas / edit / print / explore / properties）"},
           {"{proc.run('x', verb='no', show='no')}",
            "error: proc.run: verb 不支持 no（支持: open / runas / edit / print / explore / properties）"},
           {"{proc.run('x', show=' min')}", "error: proc.run: show 不支持  min（支持: normal / min / max / hidden）"},
           {"{proc.run('x', dir='y')}", "error: proc.run: 未知具名参数 dir（支持: cwd / verb / show）"},
           {"{proc.shell('x', verb='y')}", "error: proc.shell: 未知具名参数 verb（支持: cwd）"},
           {"{web.search('duck', 'x')}", "error: web.search: unknown engine duck"},
           {"{kavelune.cli('  　')}", "error: kavelune.cli: 子命令为空"},
           {"{ask('x')}", "error: function not implemented: ask/pick"},
           {"{pick('a', 'b')}", "error: function not implemented: ask/pick"},
       }) {
    EXPECT_EQ(run(c.source, context), c.want) << c.source;
  }
  EXPECT_TRUE(hosts->calls.empty());
}

TEST_F(Hosted, HostFailuresCarryTheFunctionsName) {
  hosts->failures["tap"] = "无法解析按键组合 Ctrl+?";
  EXPECT_EQ(run("{key.seq('a', 'Ctrl+?', 'b')}", context), "");  // the recorder's seq is one call
  EXPECT_EQ(run("{key.tap('Ctrl+?')}", context), "error: key.tap: 无法解析按键组合 Ctrl+?");
  hosts->failures["open"] = "no client to run it";
  EXPECT_EQ(run("{web.search('bing', 'q')}", context), "error: web.search: no client to run it");
  hosts->failures["shell"] = "CreateProcessW: 系统找不到指定的文件。";
  EXPECT_EQ(run("{proc.shell('x')}", context), "error: proc.shell: CreateProcessW: 系统找不到指定的文件。");
}

TEST(Actions, NeedTheirHosts) {
  FakeContext none;  // a phrase or quick-input context offers no hosts
  for (const Case& c : std::initializer_list<Case>{
           {"{clip.copy('x')}", "error: clip.copy: service unavailable"},
           {"{proc.run('x', verb='bad')}",
            "error: proc.run: verb 不支持 bad（支持: open / runas / edit / print / explore / properties）"},
           {"{web.search('duck', 'x')}", "error: web.search: service unavailable"},
           {"{kavelune.cli('x')}", "error: kavelune.cli: service unavailable"},
       }) {
    EXPECT_EQ(run(c.source, none), c.want) << c.source;
  }
  // A record with only some hosts: the engine is checked before the missing opener.
  auto hosts = std::make_shared<RecordingHosts>();
  FakeContext partial;
  partial.hosts = HostServices{};
  partial.hosts->keys = hosts;
  EXPECT_EQ(run("{web.search('duck', 'x')}", partial), "error: web.search: unknown engine duck");
  EXPECT_EQ(run("{web.search('bing', 'x')}", partial), "error: web.search: service unavailable");
  EXPECT_EQ(run("{open('x')}", partial), "error: open: service unavailable");
  EXPECT_EQ(run("{key.tap('a')}", partial), "");
}

TEST(Actions, NeverRunWhileACandidateIsShown) {
  auto hosts = std::make_shared<RecordingHosts>();
  FakeContext context;
  context.hosts = testing::all_hosts(hosts);
  for (const std::string_view source : {"{clip.copy('x')}", "{proc.shell('del x')}", "a{concat(key.tap('a'))}"}) {
    EXPECT_NE(run(source, context, command_registry(), EvalMode::Display).find("is not allowed (side-effecting)"),
              std::string::npos)
        << source;
  }
  EXPECT_TRUE(hosts->calls.empty());
}

}  // namespace
}  // namespace kavelune::cmdbar
