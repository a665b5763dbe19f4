// The command-bar language under libFuzzer: any text goes through the parser and the evaluator
// (both registries, shown and run, side effects into recording hosts) and through the
// calculator and the date formatter; every path must end in a value or an error.
//
//   cmake --preset fuzz && cmake --build --preset fuzz --target cmdbar_eval_fuzz
//   build/fuzz/kavelune/cmdbar/cmdbar_eval_fuzz -max_total_time=600 -max_len=512 \
//       build/fuzz/kavelune/cmdbar/cmdbar_eval_fuzz_corpus kavelune/cmdbar/fuzz/seeds
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kavelune/cmdbar/cmdbar_testing.h"
#include "kavelune/cmdbar/eval.h"
#include "kavelune/cmdbar/funcs/calc.h"
#include "kavelune/cmdbar/funcs/date_format.h"
#include "kavelune/cmdbar/parser/parser.h"

using namespace kavelune::cmdbar;

namespace {

void run_all(std::string_view text, const FunctionRegistry& registry, EvalMode mode) {
  auto hosts = std::make_shared<testing::RecordingHosts>();
  testing::FakeContext context;
  context.code = std::string(text.substr(0, 16));
  context.commits = {"latest", "汉字"};
  context.clips = {"clip"};
  context.quick = {{"Y", "2025"}, {"N", "1234.5"}, {"THOU", "1,234.5"}, {"AMT", "壹元整"}, {"LY", "乙巳"}, {"LMD", "四月廿九"}};
  context.hosts = testing::all_hosts(hosts);
  auto out = evaluate_source(text, context, registry, mode);
  if (!out) {
    (void)out.error().text();
    return;
  }
  auto run_actions = [&](const std::vector<CmdAction>& actions) {
    for (const CmdAction& action : actions) {
      (void)action_source(action);
      if (mode == EvalMode::Run) (void)run_action(action, context, registry);
    }
  };
  if (const auto* single = std::get_if<EvalOutput>(&*out)) {
    run_actions(single->actions);
  } else {
    for (const ArrayItem& item : std::get<ArrayOutput>(*out).items) run_actions(item.actions);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  run_all(text, command_registry(), EvalMode::Display);
  run_all(text, command_registry(), EvalMode::Run);
  run_all(text, quick_input_registry(), EvalMode::Display);
  (void)calc(text);
  (void)num(text, "16");
  kavelune::LocalTime t;
  t.year = 2025, t.month = 1, t.day = 31;
  (void)format_date_pattern(t, text, "date");
  (void)apply_date_offset(t, text);
  return 0;
}
