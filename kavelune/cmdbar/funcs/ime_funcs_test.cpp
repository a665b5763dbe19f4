/*
 * Runs command-bar source text through the evaluator and checks what the dictionary, input-method,
 * settings and configuration functions ask of their hosts. A recording host notes each operation
 * as a string, so a case can compare both the returned text and the exact call. Injected failures
 * show how host errors are worded. Reverse lookup is tested apart because it goes through the
 * context, and the same test covers which functions display mode lets through.
 */
#include <gtest/gtest.h>

#include "kavelune/cmdbar/funcs/funcs_testing.h"

namespace kavelune::cmdbar {
namespace {

using testing::Case;
using testing::FakeContext;
using testing::RecordingHosts;
using testing::run;

TEST(ImeFunctions, AdaptTheirHostOperations) {
  auto hosts = std::make_shared<RecordingHosts>();
  hosts->config_values["ui.theme.style"] = "dark";
  FakeContext context;
  // One recording object stands behind all the services, so calls to the dictionary, ime and
  // config hosts land in the same list.
  context.hosts = testing::all_hosts(hosts);
  struct Row {
    std::string_view source, result, call;
  };
  // Arguments such as 'sound' and 'Prev' are expected to arrive unchanged, since judging them is
  // left to the host. The jump rows cover the default taken from the right segment (1 and 2), an
  // explicit '+', and the largest uint32_t with blanks around it.
  for (const Row& r : std::initializer_list<Row>{
           {"{dict.add('词')}", "", "add_word(词, )"},
           {"{dict.add('词', 'ci')}", "", "add_word(词, ci)"},
           {"{ime.toggle('sound')}", "", "toggle(sound)"},
           {"{ime.schema('pinyin')}", "", "switch_schema(pinyin)"},
           {"{ime.theme('msime')}", "", "config.set(ui.theme.name, msime)"},
           {"{ime.theme_cycle()}", "浅色", "cycle_theme()"},
           {"{ime.theme_cycle('Prev')}", "浅色", "cycle_theme(Prev)"},
           {"{ime.undo_commit()}", "", "undo_commit()"},
           {"{ime.pair('《', '》')}", "", "pair(《, 》, 1)"},
           {"{ime.pair('“', '”', jump='+2')}", "", "pair(“, ”, 2)"},
           {"{ime.pair('(', '汉字')}", "", "pair((, 汉字, 2)"},
           {"{ime.pair('a', 'b', jump=' 4294967295 ')}", "", "pair(a, b, 4294967295)"},
           {"{setting.open('dict', '--schema=wubi86')}", "", "open_settings(dict, --schema=wubi86)"},
           {"{setting.web('dict')}", "", "open_settings_web(dict, )"},
           {"{config.get('ui.theme.style')}", "dark", "config.get(ui.theme.style)"},
           {"{config.set('ui.theme.style', 'light')}", "", "config.set(ui.theme.style, light)"},
           {"{config.toggle('ui.candidate.layout')}", "true", "config.toggle(ui.candidate.layout)"},
       }) {
    // Emptied for each row so that the comparison below proves exactly one host call per
    // evaluation.
    hosts->calls.clear();
    EXPECT_EQ(run(r.source, context), r.result) << r.source;
    EXPECT_EQ(hosts->calls, std::vector<std::string>{std::string(r.call)}) << r.source;
  }
  hosts->calls.clear();
  for (const Case& c : std::initializer_list<Case>{
           {"{ime.pair('a', 'b', jump='-1')}", "error: ime.pair: jump 需为非负整数，收到 -1"},
           {"{ime.pair('a', 'b', jump='')}", "error: ime.pair: jump 需为非负整数，收到 "},
           {"{ime.pair('a', 'b', jump='4294967296')}", "error: ime.pair: jump 需为非负整数，收到 4294967296"},
           {"{ime.pair('a', 'b', jump='1x')}", "error: ime.pair: jump 需为非负整数，收到 1x"},
       }) {
    EXPECT_EQ(run(c.source, context), c.want) << c.source;
  }
  // The bad jump values above were refused before pair was called.
  EXPECT_TRUE(hosts->calls.empty());
  hosts->failures["config.set"] = "未登记的配置键: x.y";
  EXPECT_EQ(run("{config.set('x.y', '1')}", context), "error: config.set: 未登记的配置键: x.y");
  // Failures are keyed by the host's operation name, add_word, while the message the user sees
  // carries the function name, dict.add.
  hosts->failures["add_word"] = "内容为空";
  EXPECT_EQ(run("{dict.add(' ')}", context), "error: dict.add: 内容为空");
}

TEST(ImeFunctions, ReverseLookupGoesThroughTheContext) {
  FakeContext context;  // no hosts needed
  // Position 3 of two characters, position 0 and an empty text all give nothing, which the
  // brackets make visible. ' 2.9 ' is trimmed and cut to 2, but an empty position is an error and
  // does not fall back to the default of 1.
  for (const Case& c : std::initializer_list<Case>{
           {"{dict.rev('你好', '2')}", "rev:好"},
           {"[{dict.rev('你好', '3')}{dict.rev('你好', '0')}{dict.rev('', '1')}]", "[]"},
           {"{dict.rev('你好', ' 2.9 ')}", "rev:好"},
           {"{dict.rev('你好', 'x')}", "error: dict.rev: expected integer, got x"},
           {"{dict.rev('你好', '')}", "error: dict.rev: expected integer, got empty string"},
       }) {
    EXPECT_EQ(run(c.source, context), c.want) << c.source;
  }
  context.reverse_calls.clear();
  // The returned text is ignored here; what matters is the template that reached the lookup, with
  // the empty format replaced by the default.
  run("{dict.rev('好', format='')}{dict.rev('好', format='${char}=${code}')}", context);
  EXPECT_EQ(context.reverse_calls,
            (std::vector<std::string>{"好|${char}: ${code_all} ${pinyin}", "好|${char}=${code}"}));
  // Only the reading functions may run while a candidate is shown.
  EXPECT_EQ(run("{dict.rev('好')}", context, command_registry(), EvalMode::Display), "rev:好");
  // config.get passes the display check and fails only because this context has no hosts.
  // ime.toggle is stopped by the check itself, so its message differs.
  EXPECT_EQ(run("{config.get('a.b')}", context, command_registry(), EvalMode::Display),
            "error: config.get: service unavailable");
  EXPECT_EQ(run("{ime.toggle('cn-en')}", context, command_registry(), EvalMode::Display),
            "error: display: function ime.toggle is not allowed (side-effecting)");
}

}  // namespace
}  // namespace kavelune::cmdbar
