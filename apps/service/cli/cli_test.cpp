// The subcommands run in this process over a scripted service: usage texts, exit codes, what
// each sends and how it shows the answers.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"
#include "apps/service/service_testing.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"

namespace kavelune::service::cli {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A console and a service: answers by method (the last one repeats), every request kept.
struct FakeCli {
  // Both texts only grow, so a test that runs several commands on one fake clears them in between
  // or expects the texts joined.
  std::string out, err;
  std::vector<std::pair<std::string, json>> sent;
  // The transparent `std::less<>` lets the lookup take the `string_view` method name directly,
  // without building a string for it.
  std::map<std::string, std::deque<RpcOutcome>, std::less<>> answers;
  // When false, each call fails with `NotRunning`, whatever answers are queued.
  bool running = true;
  int spawned = 0;

  // Answers for one method come out in the order queued. One queued after an earlier answer was
  // already served does not come next: the earlier one is still held as the last, is served once
  // more, and only then gives way.
  void answer(const std::string& method, RpcOutcome outcome) { answers[method].push_back(std::move(outcome)); }

  // The four functions hold a pointer to this object, so the fake must outlive the `Cli` and must
  // not be moved while one is in use. Several `Cli` objects from one fake share its texts, answers
  // and counters.
  Cli cli() {
    return Cli{
        .out = [this](std::string_view t) { out += t; },
        .err = [this](std::string_view t) { err += t; },
        .call = [this](std::string_view method, const json& params) -> RpcOutcome {
          // Recorded before the `running` check, so `sent` also holds the attempts made on a
          // stopped service.
          sent.emplace_back(std::string(method), params);
          if (!running) return std::unexpected(RpcCallError{RpcCallError::NotRunning, "no pipe"});
          auto it = answers.find(method);
          // A method without a scripted answer succeeds with an empty object. Tests therefore
          // script just the answers whose content matters; `schema set` below gets its replies to
          // save and invalidate this way.
          if (it == answers.end() || it->second.empty()) return json::object();
          RpcOutcome outcome = it->second.front();
          // The front is dropped only while another answer stands behind it, which makes the last
          // one repeat. It was copied out first, because popping destroys it.
          if (it->second.size() > 1) it->second.pop_front();
          return outcome;
        },
        .spawn_service = [this]() -> Result<void> {
          // Spawning always succeeds here; the count tells a test whether the command asked for
          // it.
          ++spawned;
          return {};
        },
    };
  }
};

// A failure with this exact text (the texts hold braces, so no format string).
std::unexpected<Error> err(std::string message) { return std::unexpected(Error{std::move(message)}); }

using Runner = int (*)(const Cli&, const std::vector<std::string>&);

TEST(CliConventions, UsageTextsExitCodesAndStreams) {
  struct Case {
    Runner run;
    std::vector<std::string> args;
    int code;
    std::string_view err_starts;  // empty: nothing on standard error
    std::string_view out_starts;  // empty: nothing on standard output
  };
  const std::string not_found = "未知子命令: ";
  for (const Case& c : std::initializer_list<Case>{
           {run_config_command, {}, 0, "用法: kavelune_input config <命令>\n\n命令:\n  list [前缀]", ""},
           {run_config_command, {"--help"}, 0, "用法: kavelune_input config <命令>\n", ""},
           {run_config_command, {"Get"}, 2, "未知子命令: Get\n用法: kavelune_input config <命令>\n", ""},
           {run_config_command, {"get"}, 2, "用法: kavelune_input config get <key>\n", ""},
           {run_config_command, {"describe"}, 2, "用法: kavelune_input config describe <key>\n", ""},
           {run_config_command, {"set", "ui.candidate.per_page"}, 2, "用法: kavelune_input config set <key> <value>\n", ""},
           {run_config_command, {"import"}, 2, "用法: kavelune_input config import <file.toml>\n", ""},
           {run_config_command, {"describe", "no.such"}, 1, "未登记的配置键: no.such\n", ""},
           {run_schema_command, {"help"}, 0, "用法: kavelune_input schema <命令>   （需要输入法服务在线）\n", ""},
           {run_schema_command, {"foo"}, 2, "未知子命令: foo\n用法: kavelune_input schema", ""},
           {run_schema_command, {"set", "wubi86", "engine.x"}, 2, "用法: kavelune_input schema set <方案id> <键> <值>\n", ""},
           {run_schema_command, {"reset", "wubi86", "engine.x"}, 2, "暂不支持单键重置；reset 会清除该方案的全部定制（override）\n", ""},
           {run_schema_command, {"rebuild", "wubi86"}, 2, "rebuild 为全量重建（不支持指定方案）：缓存指纹会在源变化时自动重建，\n需要手动重建", ""},
           {run_schema_command, {"dict"}, 2, "用法: kavelune_input schema dict list|enable|disable ...\n", ""},
           {run_schema_command, {"dict", "enable", "wubi86"}, 2, "用法: kavelune_input schema dict enable|disable <方案id> <词库id> [<词库id>...]\n", ""},
           {run_schema_command, {"set", "wubi86", "dictionaries.0.enabled", "true"}, 1, "词库启停请用 `kavelune_input schema dict enable|disable wubi86 <词库id>`\n", ""},
           {run_dict_command, {}, 0, "用法: kavelune_input dict <命令>   （需要输入法服务在线）\n", ""},
           {run_dict_command, {"list"}, 2, "未知子命令: list\n用法: kavelune_input dict", ""},
           {run_dict_command, {"export", "wubi86"}, 2, "用法: kavelune_input dict export <方案id> <文件> [--sections a,b,...]\n", ""},
           {run_dict_command, {"export", "wubi86", "f", "--replace"}, 1, "export 不支持 --replace\n", ""},
           {run_dict_command, {"weight-check", "--data"}, 1, "--data 后缺少目录\n", ""},
           {run_phrase_command, {}, 0, "用法: kavelune_input phrase <命令>   （需要输入法服务在线）\n", ""},
           {run_phrase_command, {"export"}, 2, "用法: kavelune_input phrase export <文件>\n", ""},
           {run_phrase_command, {"import", "no/such/file.txt"}, 1, "读取 ", ""},  // the path made absolute
           {run_restart_command, {"help"}, 0, "", "用法: kavelune_input restart   （服务在线则重启，未运行则直接启动）\n"},
           {run_restart_command, {"now", "later"}, 2, "restart 不接受参数: now\n", ""},
           {run_backup_command, {"create"}, 2, "用法: kavelune_input backup create <文件.zip> [--stats] [--state]\n", ""},
           {run_backup_command, {"create", "b.zip", "--all"}, 1, "未知参数: --all\n", ""},
           {run_backup_command, {"restore", "b.zip", "--sections"}, 1, "--sections 缺少参数（逗号分隔的域名）\n", ""},
           {run_backup_command, {"restore", "b.zip", "--sections", "dict,bogus"}, 1,
            "未知还原域: bogus（可选: config / dict / temp / freq / shadow / phrase / schemas / themes / state / stats）\n", ""},
       }) {
    // A new fake for each row keeps the text of one command out of the checks of the next.
    FakeCli fake;
    const std::string shown = fmt::format("{}", fmt::join(c.args, " "));
    EXPECT_EQ(c.run(fake.cli(), c.args), c.code) << shown;
    // Every text starts with the empty string, so the prefix check alone would accept unexpected
    // output. The second half ties the two together: an empty expectation demands an empty stream,
    // and a non-empty one demands some text.
    EXPECT_TRUE(fake.err.starts_with(c.err_starts) && (c.err_starts.empty() == fake.err.empty())) << shown << "\n" << fake.err;
    EXPECT_TRUE(fake.out.starts_with(c.out_starts) && (c.out_starts.empty() == fake.out.empty())) << shown << "\n" << fake.out;
    // The streamed operands are evaluated only when the expectation fails, and then `sent` has a
    // first element, so `front()` is never reached on an empty list.
    EXPECT_TRUE(fake.sent.empty()) << shown << ": " << fake.sent.front().first;
  }
  // The backup usage ends with the ten restore domains.
  FakeCli fake;
  EXPECT_EQ(run_backup_command(fake.cli(), {}), 0);
  EXPECT_TRUE(fake.err.ends_with("\n\n还原域: config / dict / temp / freq / shadow / phrase / schemas / themes / state / stats\n")) << fake.err;
}

// The kind of the error picks the text: `NotRunning` prints the fixed line and drops the message
// it carries, while `Failed` prints its message as it is. Both end in exit code 1.
TEST(CliConventions, NotRunningAndFailuresAreOneLineOnStandardError) {
  struct Case {
    Runner run;
    std::vector<std::string> args;
  };
  // The arguments of these rows are complete, so each command gets past its usage checks and as
  // far as the call.
  for (const Case& c : std::initializer_list<Case>{{run_schema_command, {"list"}},
                                                   {run_schema_command, {"get", "wubi86"}},
                                                   {run_dict_command, {"export", "wubi86", "out.txt"}},
                                                   {run_phrase_command, {"reset-system"}},
                                                   {run_backup_command, {"inspect", "b.zip"}}}) {
    FakeCli fake;
    fake.running = false;
    EXPECT_EQ(c.run(fake.cli(), c.args), 1) << c.args[0];
    // GCC 12 reports appending to the temporary string below as a write past the end of the string
    // object (-Warray-bounds inside char_traits::copy); the append has made room in its buffer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    // Exact equality also shows that the fake's own message, "no pipe", does not reach the user.
    EXPECT_EQ(fake.err, std::string(kNotRunningLine) + "\n");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    EXPECT_EQ(fake.out, "");
  }
  FakeCli fake;
  fake.answer("schema.getConfig", std::unexpected(RpcCallError{RpcCallError::Failed, "boom"}));
  EXPECT_EQ(run_schema_command(fake.cli(), {"get", "wubi86"}), 1);
  EXPECT_EQ(fake.err, "boom\n");
}

// The current value supplies the kind that the typed text must take; its content plays no part, so
// 3 and 0.5 merely stand for integer and float.
TEST(ConvertSetValue, FollowsTheCurrentValuesKind) {
  struct Case {
    json current;
    std::string_view text;
    Result<json> want;
  };
  // Blanks around a bool or an integer are dropped and the case of a bool is ignored, but a text
  // keeps its blanks. An integer may carry one sign, so "+5" is 5 and "+-5" is refused.
  // 9223372036854775808 is one more than the largest `int64_t`. A float must be finite, since JSON
  // has no form for infinity or NaN.
  for (const Case& c : std::initializer_list<Case>{
           {true, "  YES ", json(true)},
           {false, "On", json(true)},
           {true, "off", json(false)},
           {true, "2", err("'2' 不是布尔值（true/false）")},
           {3, "+5", json(5)},
           {3, "-0", json(0)},
           {3, " 42 ", json(42)},
           {3, "+", err("'+' 不是整数")},
           {3, "1.0", err("'1.0' 不是整数")},
           {3, "9223372036854775808", err("'9223372036854775808' 不是整数")},
           {3, "+-5", err("'+-5' 不是整数")},
           {0.5, "1e3", json(1000.0)},
           {0.5, "inf", err("'inf' 不是有限数字")},
           {0.5, "nan", err("'nan' 不是有限数字")},
           {"a", "  spaced  ", json("  spaced  ")},
           {json::array(), "[1,\"x\"]", json::array({1, "x"})},
           {json::array(), "{}", err("'{}' 不是 JSON 数组")},
           {json::object(), "[]", err("'[]' 不是 JSON 对象")},
       }) {
    EXPECT_EQ(convert_set_value(c.current, c.text), c.want) << c.current << " " << c.text;
  }
  // Text that is not JSON gets another message than JSON of the wrong kind: "[1," does not parse,
  // while "{}" in the table above parses and is refused for not being an array. Just the fixed
  // start of the message is compared.
  EXPECT_TRUE(convert_set_value(json::array(), "[1,").error().message.starts_with("数组值需为 JSON: "));
  EXPECT_TRUE(convert_set_value(json::object(), "{").error().message.starts_with("对象值需为 JSON: "));
}

// An absent `--sections` leaves the option without a value, which differs from a list; a list that
// would come out empty is an error instead.
TEST(ParseDictOptions, SectionsReplaceAndErrors) {
  using Sections = std::optional<std::vector<std::string>>;
  struct Case {
    std::vector<std::string> args;
    Result<DictOptions> want;
  };
  // A repeated `--sections` replaces the earlier one rather than adding to it, so "userWords" is
  // gone from the fourth row. Duplicates inside one value are kept, and names are case-sensitive:
  // "Freq" is unknown. In " , ," each piece is empty after trimming, so nothing is left and the
  // value is refused.
  for (const Case& c : std::initializer_list<Case>{
           {{}, DictOptions{}},
           {{"--replace"}, DictOptions{.replace = true}},
           {{"--sections", " freq , shadow "}, DictOptions{.sections = Sections({"freq", "shadow"})}},
           {{"--sections", "userWords", "--sections", "freq,freq"}, DictOptions{.sections = Sections({"freq", "freq"})}},
           {{"--sections", " , ,"}, err("--sections 参数为空")},
           {{"--sections"}, err("--sections 缺少参数（逗号分隔的段名）")},
           {{"--sections", "freq,Freq"}, err("未知段类型: Freq（可选: userWords / tempWords / freq / shadow）")},
           {{"--force"}, err("未知参数: --force")},
       }) {
    EXPECT_EQ(parse_dict_options(c.args), c.want) << fmt::format("{}", fmt::join(c.args, " "));
  }
}

TEST(ExpandPathVars, VariablesAndAbsolutePaths) {
  // Passing a resolver keeps the folders of the machine out of the test. A variable without a
  // folder must end in the same error as an unknown name, as the `LOCAL_DATA` row shows.
  const auto resolve = [](std::string_view name) -> std::optional<std::string> {
    if (name == "USER_DATA") return "/home/u/data";
    if (name == "APP_DIR") return "/opt/app";
    return std::nullopt;  // LOCAL_DATA cannot be found here
  };
  const std::string cwd = path_to_utf8(fs::current_path());
  struct Case {
    std::string_view arg;
    Result<std::string> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"${USER_DATA}/wubi86.qdict", path_to_utf8(fs::absolute("/home/u/data/wubi86.qdict").lexically_normal())},
           {"${APP_DIR}${APP_DIR}", path_to_utf8(fs::absolute("/opt/app/opt/app").lexically_normal())},
           {"cost$5.txt", path_to_utf8((fs::current_path() / "cost$5.txt").lexically_normal())},
           {"out.txt", path_to_utf8((fs::current_path() / "out.txt").lexically_normal())},
           {"${user_data}/x", err("未知路径变量 ${user_data}（支持: APP_DIR / USER_DATA / LOCAL_DATA）")},
           {"${}/x", err("未知路径变量 ${}（支持: APP_DIR / USER_DATA / LOCAL_DATA）")},
           {"${LOCAL_DATA}/x", err("未知路径变量 ${LOCAL_DATA}（支持: APP_DIR / USER_DATA / LOCAL_DATA）")},
           {"${USER_DATA/x", err("路径变量未闭合（缺 `}`）: ${USER_DATA/x")},
           {"", err("路径  无效: cannot make an empty path absolute")},
           {"\\\\?\\C:\\x", std::string("\\\\?\\C:\\x")},
       }) {
    EXPECT_EQ(expand_path_vars(c.arg, resolve), c.want) << c.arg;
  }
  // The explicit length 3 keeps the NUL in the view; built from the bare literal it would end
  // after "a". The expected message carries the same NUL, so it too is formatted from a view.
  EXPECT_EQ(expand_path_vars(std::string_view("a\0b", 3), resolve),
            Result<std::string>(err(fmt::format("路径 {} 无效: strings passed to WinAPI cannot contain NULs", std::string_view("a\0b", 3)))));
}

// Checks the index rules at sizes where rounding matters, and the limit itself: 10000 still counts
// as in range and 10001 does not.
TEST(WeightFigures, MedianP99MaxAndOverTheRange) {
  struct Case {
    std::vector<int64_t> weights;
    WeightFigures want;
  };
  std::vector<int64_t> hundred;
  // Filled from 100 down to 1, so the figures come out right only if the function sorts. Once
  // sorted, index 50 holds 51, and the p99 index min(9900/100, 99) = 99 holds 100.
  for (int64_t w = 100; w >= 1; --w) hundred.push_back(w);
  // With four weights the median index is 2, which holds 10000, and the p99 index is 396/100 = 3,
  // which holds 10001. With eight, index 4 holds 5 and 792/100 = 7 gives the last one. A single
  // weight has index 0 for both.
  for (const Case& c : std::initializer_list<Case>{
           {hundred, {100, 51, 100, 100, 0}},
           {{7}, {1, 7, 7, 7, 0}},
           {{10000, 10001, 1, 2}, {4, 10000, 10001, 10001, 1}},
           {{1, 2, 3, 4, 5, 6, 20000, 3000000000}, {8, 5, 3000000000, 3000000000, 2}},
       }) {
    // `weight_figures` sorts its argument in place and the elements of an initializer list are
    // const, so it needs a copy.
    std::vector<int64_t> w = c.weights;
    const WeightFigures f = weight_figures(w);
    // `WeightFigures` has no `operator==`, hence the field-by-field comparison through tuples. A
    // field added to the struct has to be added on both sides here.
    EXPECT_EQ(std::tie(f.count, f.median, f.p99, f.max, f.over),
              std::tie(c.want.count, c.want.median, c.want.p99, c.want.max, c.want.over));
  }
}

// The header names three columns and ends with the "..." line; the rows appended to it are
// tab-separated in that column order.
constexpr std::string_view kTableHead = "---\nname: t\ncolumns:\n  - text\n  - code\n  - weight\n...\n";

// Covers what a data folder may hold: weights out of range, a listed table that does not exist, a
// table without a weight column, one without the "..." line, and a scheme file that is not TOML.
// None of them stops the report.
TEST(WeightCheck, ReportsEachSchemeAndCountsWeightsPastThe32BitRange) {
  kavelune::testing::TempDir dir;
  const fs::path schemas = dir.path() / "schemas";
  // Three weights in range, one of 20000 and one past the 32-bit range: 2 of 5 out of range.
  testing::write_text(schemas / "big.dict.yaml", std::string(kTableHead) + "甲\ta\t5\n乙\tb\t6\n丙\tc\t7\n丁\td\t20000\n戊\te\t3000000000\n己\tf\t\n");
  // The second dictionary points to a file that is never written. It shows up as the "1 missing"
  // in the heading of the scheme, and the figures come from the first one alone.
  testing::write_text(schemas / "big.schema.toml",
                      "[schema]\nid = \"big\"\nname = \"Big\"\n[engine]\ntype = \"codetable\"\n"
                      "[[dictionaries]]\nid = \"main\"\npath = \"big.dict.yaml\"\ndefault = true\n"
                      "[[dictionaries]]\nid = \"gone\"\npath = \"gone.dict.yaml\"\n");
  // No weight column is declared, so the two entries are counted but yield no figures, which the
  // report tells apart from weights in range.
  testing::write_text(schemas / "plain.dict.yaml", "---\nname: p\ncolumns:\n  - text\n  - code\n...\n甲\ta\n乙\tb\n");
  testing::write_text(schemas / "plain.schema.toml",
                      "[schema]\nid = \"plain\"\nname = \"P\"\n[engine]\ntype = \"codetable\"\n"
                      "[[dictionaries]]\nid = \"main\"\npath = \"plain.dict.yaml\"\n"
                      "[[dictionaries]]\nid = \"broken\"\npath = \"broken.dict.yaml\"\n");
  testing::write_text(schemas / "broken.dict.yaml", "no document end\n");
  // A scheme file that does not parse leaves no trace in the expected output and does not change
  // the exit code.
  testing::write_text(schemas / "junk.schema.toml", "not = [toml");
  FakeCli fake;
  // Weights out of range are a finding, not a failure: the command still returns 0.
  EXPECT_EQ(run_weight_check(fake.cli(), {"--data", path_to_utf8(dir.path())}), 0) << fake.err;
  const std::string broken = path_to_utf8(schemas / "broken.dict.yaml");
  // The sorted weights are 5, 6, 7, 20000, 3000000000: the median is index 2, the p99 is index
  // min(495/100, 4) = 4, and 2 of 5 are over, hence 40.0%. The sixth row has an empty weight and
  // is left out of the 5. The line on the broken table comes before the heading of its own scheme,
  // "plain", which counts just the one table it could read.
  EXPECT_EQ(fake.out, fmt::format("数据目录: {}\n约定值域: 0 ~ 10000\n\n"
                                  "方案 big  （1 个词库，1 个文件缺失）\n"
                                  "  !! 5 条带权重  中位=7 p99=3000000000 最大=3000000000  超范围 2 条（40.0%）\n"
                                  "     建议在方案文件顶层追加（上锚点取 p99，离群值 clamp）：\n"
                                  "       [weight_spec]\n       median = 7\n       max = 3000000000\n       mode = \"log\"\n\n"
                                  "  ?  broken.dict.yaml （{}: 缺少 YAML 正文分隔行 `...`）\n"
                                  "方案 plain  （1 个词库）\n"
                                  "  -  全部词库无权重列（2 条）：按文件顺序排，无需归一化\n\n"
                                  "1 个方案超出约定值域，跨来源排序（短语 vs 码表）会失真。\n"
                                  "⚠️ 拼音方案即使超范围通常也不该配——其权重刻意在另一条轴，且引擎侧有按\n"
                                  "   原始权重标定的绝对阈值（COMPLETION_FAR_WEIGHT_FLOOR 等），归一化会让它们失效。\n",
                                  path_to_utf8(dir.path()), broken));

  kavelune::testing::TempDir empty;
  FakeCli none;
  EXPECT_EQ(run_weight_check(none.cli(), {"--data", path_to_utf8(empty.path())}), 1);
  EXPECT_EQ(none.err, fmt::format("{} 不是有效的数据目录（缺 schemas/）\n", path_to_utf8(empty.path())));
  // An empty `schemas` folder is enough to make the data folder valid; with no scheme in it, the
  // closing line says that the weights are in range.
  fs::create_directories(empty.path() / "schemas");
  FakeCli ok;
  EXPECT_EQ(run_weight_check(ok.cli(), {"--data", path_to_utf8(empty.path())}), 0);
  EXPECT_TRUE(ok.out.ends_with("约定值域: 0 ~ 10000\n\n全部方案的词库权重均在约定值域内。\n")) << ok.out;
}

// The dictionaries cover the three states of a listing: the main one by `default`, one switched
// off by `enabled`, and one without `enabled` that falls back to `default_enabled` and also lacks
// a label.
const json kWubiConfig = {
    {"engine", {{"codetable", {{"min_len", 1}, {"auto_commit", true}}}, {"type", "codetable"}}},
    {"name", "五笔86"},
    {"dictionaries", json::array({{{"id", "main"}, {"label", "主词库"}, {"default", true}},
                                  {{"id", "extra"}, {"label", "扩展"}, {"enabled", false}},
                                  {{"id", "names"}, {"default_enabled", true}}})},
};

// A successful `schema set` is three requests in a fixed order: read the configuration, save it
// with the one value changed, then invalidate the scheme. A key or value that is refused stops it
// after the read.
TEST(SchemaCommand, SetSendsTheWholeConfigurationWithoutItsDictionaries) {
  FakeCli fake;
  fake.answer("schema.getConfig", kWubiConfig);
  EXPECT_EQ(run_schema_command(fake.cli(), {"set", "wubi86", "engine.codetable.min_len", " +3"}), 0) << fake.err;
  // An assertion rather than an expectation, because the lines below index into `sent`.
  ASSERT_EQ(fake.sent.size(), 3u);
  EXPECT_EQ(fake.sent[1].first, "schema.saveConfig");
  json want = kWubiConfig;
  // The dictionary list must stay out of what is saved; on/off switches go through `schema dict`
  // instead, which uses its own request.
  want.erase("dictionaries");
  want["engine"]["codetable"]["min_len"] = 3;
  EXPECT_EQ(fake.sent[1].second, json({{"id", "wubi86"}, {"cfg", want}}));
  EXPECT_EQ(fake.sent[2], (std::pair<std::string, json>("schema.invalidate", {{"id", "wubi86"}})));
  // The confirmation repeats the text as typed, so " +3" leaves two blanks after the equals sign,
  // while the saved value is the number 3.
  EXPECT_EQ(fake.out, "✓ wubi86: engine.codetable.min_len =  +3（已写入定制层并刷新引擎）\n");

  // A key must exist in the configuration already, so `set` cannot create one. "name.first" fails
  // because `name` is a text and has nothing below it.
  for (const auto& [key, value, message] : std::initializer_list<std::tuple<std::string, std::string, std::string>>{
           {"engine.codetable.nope", "1", "方案 wubi86 配置无此键: engine.codetable.nope（用 `schema get wubi86` 查看全部键）\n"},
           {"name.first", "1", "方案 wubi86 配置无此键: name.first（用 `schema get wubi86` 查看全部键）\n"},
           {"engine.codetable.auto_commit", "2", "无法设置 'engine.codetable.auto_commit': '2' 不是布尔值（true/false）\n"},
       }) {
    FakeCli bad;
    bad.answer("schema.getConfig", kWubiConfig);
    EXPECT_EQ(run_schema_command(bad.cli(), {"set", "wubi86", key, value}), 1);
    EXPECT_EQ(bad.err, message);
    EXPECT_EQ(bad.sent.size(), 1u) << key;
  }
  FakeCli missing;
  // An empty configuration is how the command recognises a scheme that does not exist.
  missing.answer("schema.getConfig", json::object());
  EXPECT_EQ(run_schema_command(missing.cli(), {"get", "nope"}), 1);
  EXPECT_EQ(missing.err, "方案不存在: nope（用 `kavelune_input schema list` 查看可用方案）\n");
}

TEST(SchemaCommand, ListGetAndDictionaries) {
  FakeCli fake;
  // The second scheme has a number for a name and no engine type: a name that is not a text shows
  // as blanks, and a missing engine type as "?".
  fake.answer("schema.list", json::array({{{"id", "wubi86"}, {"name", "五笔86"}, {"engineType", "codetable"}, {"builtin", true}},
                                          {{"id", "mine"}, {"name", 5}, {"builtin", false}}}));
  fake.answer("schema.active", json{{"id", "wubi86"}});
  fake.answer("schema.getConfig", kWubiConfig);
  const Cli cli = fake.cli();
  EXPECT_EQ(run_schema_command(cli, {"list"}), 0);
  EXPECT_EQ(fake.out, "* wubi86               五笔86           [codetable] 内置\n"
                      "  mine                                  [?] 用户\n");
  fake.out.clear();
  // The columns line up as a console shows them: a Chinese character takes two columns, a
  // combining mark none; a name past its column pushes only its own row.
  FakeCli wide;
  wide.answer("schema.list", json::array({{{"id", "pinyin"}, {"name", "全拼"}, {"engineType", "pinyin"}},
                                          {{"id", "shuangpin_flypy"}, {"name", "小鹤双拼"}, {"engineType", "pinyin"}},
                                          {{"id", "mine"}, {"name", "Pin\u0306yin"}, {"engineType", "pinyin"}},
                                          {{"id", "wide"}, {"name", "ＡＢＣ拼音"}, {"engineType", "pinyin"}},
                                          {{"id", "long"}, {"name", "一二三四五六七八九十"}, {"engineType", "pinyin"}}}));
  wide.answer("schema.active", json{{"id", "pinyin"}});
  EXPECT_EQ(run_schema_command(wide.cli(), {"list"}), 0);
  std::vector<size_t> columns;
  // `end` is set in the condition and each round resumes just after the newline, so a last line
  // without a newline would not be counted.
  for (size_t at = 0, end; (end = wide.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string row = wide.out.substr(at, end - at);
    // The width up to the bracket is the column where the engine type starts, measured as a
    // console shows it and not in bytes.
    columns.push_back(display_width(row.substr(0, row.find('['))));
  }
  // The columns are 2 for the mark, 20 for the id, a blank, 16 for the name and a blank, 40
  // together. Ten Chinese characters take 20 columns instead of 16, which gives 44.
  EXPECT_EQ(columns, (std::vector<size_t>{40, 40, 40, 40, 44})) << wide.out;
  EXPECT_EQ(run_schema_command(cli, {"get", "wubi86", "engine.codetable"}), 0);
  // An object is printed with its keys in alphabetical order, since `nlohmann::json` keeps them
  // sorted; `min_len` was written first in the constant.
  EXPECT_EQ(fake.out, "{\n  \"auto_commit\": true,\n  \"min_len\": 1\n}\n");
  fake.out.clear();
  EXPECT_EQ(run_schema_command(cli, {"get", "wubi86", "name"}), 0);
  // A text value is printed bare, without JSON quotes.
  EXPECT_EQ(fake.out, "五笔86\n");
  fake.out.clear();
  EXPECT_EQ(run_schema_command(cli, {"dict", "list", "wubi86"}), 0);
  EXPECT_EQ(fake.out, "主库 main             主词库\n停用 extra            扩展\n启用 names            \n");
  // The main dictionary among those to disable: refused before any switch is sent.
  fake.sent.clear();
  EXPECT_EQ(run_schema_command(cli, {"dict", "disable", "wubi86", "extra", "main"}), 1);
  EXPECT_EQ(fake.err, "main 是方案 wubi86 的主库，不可停用\n");
  // The one request is the read of the configuration. `extra` stands before `main` and could have
  // been switched off, so the whole list has to be checked before the first switch.
  EXPECT_EQ(fake.sent.size(), 1u);
  fake.out.clear();
  fake.answer("schema.setDictEnabled", json{{"live", true}});
  EXPECT_EQ(run_schema_command(cli, {"dict", "enable", "wubi86", "extra"}), 0);
  EXPECT_EQ(fake.sent.back(), (std::pair<std::string, json>("schema.setDictEnabled", {{"id", "wubi86"}, {"dictId", "extra"}, {"enabled", true}})));
  // The closing remark, that the change is already in effect, goes with the `live` flag of the
  // answer.
  EXPECT_EQ(fake.out, "✓ wubi86: 词库 extra 已启用（已即时生效）\n");
}

TEST(DictAndPhraseCommands, RequestsAndAnswers) {
  kavelune::testing::TempDir dir;
  const std::string file = path_to_utf8(dir.path() / "in.txt");
  testing::write_text(dir.path() / "in.txt", "码\t文\n");
  FakeCli fake;
  const Cli cli = fake.cli();
  // The sections cover a known key shown by its Chinese name, an unknown key shown as it is, and
  // one without a key, shown as "?". A zero for `skipped` is left out while a zero for `updated`
  // is shown. -1 is not a count, so the last line stays empty.
  fake.answer("dict.import", json{{"sections", json::array({{{"key", "userWords"}, {"added", 3}, {"updated", 0}, {"skipped", 0}},
                                                            {{"key", "odd"}, {"imported", 2}, {"skipped", 4}},
                                                            {{"added", -1}}})}});
  EXPECT_EQ(run_dict_command(cli, {"import", "wubi86", file, "--replace", "--sections", "userWords"}), 0) << fake.err;
  // The request carries the content of the file, not its path, so the file is read by the command
  // itself.
  EXPECT_EQ(fake.sent.back().second,
            json({{"schemaId", "wubi86"}, {"content", "码\t文\n"}, {"strategy", "replace"}, {"sections", {"userWords"}}}));
  EXPECT_EQ(fake.out, "✓ 用户词库: 新增 3 · 更新 0\n✓ odd: 导入 2 · 跳过 4\n✓ ?: \n");

  // A failed export keeps the file that was there.
  const fs::path kept = dir.path() / "kept.txt";
  testing::write_text(kept, "old");
  // Content that is not a text must fail before the target is touched; the old content is checked
  // below.
  fake.answer("dict.export", json{{"content", 7}});
  EXPECT_EQ(run_dict_command(cli, {"export", "wubi86", path_to_utf8(kept)}), 1);
  EXPECT_EQ(testing::read_text(kept), "old");
  fake.answer("phrase.export", json{{"content", "a\tb\n"}});
  fake.out.clear();
  EXPECT_EQ(run_phrase_command(cli, {"export", path_to_utf8(kept)}), 0);
  EXPECT_EQ(testing::read_text(kept), "a\tb\n");
  // The size is in bytes: "a", a tab, "b" and a newline make 4.
  EXPECT_EQ(fake.out, fmt::format("✓ 已导出用户短语到 {}（4 字节）\n", path_to_utf8(kept)));
  // A folder in the way: the write fails and nothing of the folder is lost.
  fs::create_directories(dir.path() / "folder" / "inside");
  // The failed export above left its message here, and the check below looks at the start of the
  // text.
  fake.err.clear();
  EXPECT_EQ(run_phrase_command(cli, {"export", path_to_utf8(dir.path() / "folder")}), 1);
  EXPECT_TRUE(fake.err.starts_with(fmt::format("写入 {} 失败: ", path_to_utf8(dir.path() / "folder")))) << fake.err;
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder" / "inside"));

  fake.out.clear();
  fake.answer("phrase.import", json{{"imported", 4}, {"skipped", 0}});
  EXPECT_EQ(run_phrase_command(cli, {"import", file}), 0);
  // The answer has no count of changes, and the message then shows 0.
  fake.answer("phrase.resetSystem", json::object());
  EXPECT_EQ(run_phrase_command(cli, {"reset-system"}), 0);
  EXPECT_EQ(fake.out, "✓ 已导入 4 条短语\n✓ 系统短语已恢复预置（变更 0 条）\n");
}

TEST(BackupAndRestartCommands, RequestsAndAnswers) {
  FakeCli fake;
  const Cli cli = fake.cli();
  // The confirmation prints the path from the answer, not the "b.zip" that was typed.
  fake.answer("backup.create", json{{"path", "/x/b.zip"}});
  EXPECT_EQ(run_backup_command(cli, {"create", "b.zip", "--state"}), 0);
  // Both flags are sent as explicit booleans, so an option left out arrives as false rather than
  // as a missing member.
  EXPECT_EQ(fake.sent.back().second["includeStats"], false);
  EXPECT_EQ(fake.sent.back().second["includeState"], true);
  // An empty platform gets no line of its own, and an empty list still prints its heading with 0.
  fake.answer("backup.inspect", json{{"manifest", {{"kind", "full"}, {"platform", ""}, {"contents", json::array()}}}});
  EXPECT_EQ(run_backup_command(cli, {"inspect", "b.zip"}), 0);
  // The two figures are the lengths of the lists, 5 and 2; what the elements hold does not show in
  // the output.
  fake.answer("backup.restore", json{{"restored", json::array({1, 2, 3, 4, 5})}, {"conflicts", json::array({1, 2})}});
  EXPECT_EQ(run_backup_command(cli, {"restore", "b.zip"}), 0);
  EXPECT_EQ(fake.out, "✓ 备份已创建: /x/b.zip\n类型: full\n条目 0 个:\n"
                      "✓ 已还原 5 项（2 项已存在跳过；用 --replace 覆盖）\n"
                      "提示: 部分改动（如配置/方案）已即时刷新，若显示异常可重启输入法\n");

  // A service that answers with an error is still running, so `restart` must report it and not
  // start a second one. Just `NotRunning` leads to a spawn, and that counts as success.
  FakeCli refused;
  refused.answer("system.restart", std::unexpected(RpcCallError{RpcCallError::Failed, "boom"}));
  EXPECT_EQ(run_restart_command(refused.cli(), {}), 1);
  EXPECT_EQ(refused.err, "重启请求失败: boom\n");
  EXPECT_EQ(refused.spawned, 0);
  FakeCli stopped;
  stopped.running = false;
  EXPECT_EQ(run_restart_command(stopped.cli(), {}), 0);
  EXPECT_EQ(stopped.out, "服务未运行，已直接启动\n");
  EXPECT_EQ(stopped.spawned, 1);
}

TEST(ConfigCommand, TheServicesAnswerDecidesAndARefusalWritesNothing) {
  FakeCli skipped;
  // The call itself succeeds, yet an item that the service skipped turns the exit code into 1. The
  // reason goes to standard error, and the count of applied items is still printed on standard
  // output.
  skipped.answer("config.setItems", json{{"applied", 0}, {"skipped", json::array({{{"key", "ui.candidate.per_page"}, {"reason", "nope"}}})}});
  EXPECT_EQ(run_config_command(skipped.cli(), {"set", "ui.candidate.per_page", "7"}), 1);
  // The typed "7" is sent as a number, so it is converted before the request goes out.
  EXPECT_EQ(skipped.sent.back().second, json({{"items", {{{"key", "ui.candidate.per_page"}, {"value", 7}}}}}));
  EXPECT_EQ(skipped.err, "⚠ 跳过 ui.candidate.per_page: nope\n");
  EXPECT_EQ(skipped.out, "✓ 已应用 0 项（已热重载）\n");

  FakeCli refused;
  refused.answer("config.setItems", std::unexpected(RpcCallError{RpcCallError::Failed, "服务未作答复即断开了连接: x"}));
  EXPECT_EQ(run_config_command(refused.cli(), {"set", "ui.candidate.per_page", "7"}), 1);
  EXPECT_EQ(refused.err, "服务未作答复即断开了连接: x\n");
  // Without an answer nothing may look like a confirmation, so standard output stays empty.
  EXPECT_EQ(refused.out, "");

  FakeCli bad;
  EXPECT_EQ(run_config_command(bad.cli(), {"set", "no.such", "7"}), 1);
  EXPECT_TRUE(bad.err.starts_with("无法设置 'no.such': 未登记的配置键")) << bad.err;
  // An unregistered key is refused before any request is sent.
  EXPECT_TRUE(bad.sent.empty());

  FakeCli list;
  // The argument is a prefix of the key, and an enum lists the values it accepts in place of a
  // plain type name.
  EXPECT_EQ(run_config_command(list.cli(), {"list", "input.url."}), 0);
  EXPECT_EQ(list.out, "input.url.enabled                                bool\n"
                      "input.url.prefixes                               string[]\n"
                      "input.url.candidate_layout                       enum(follow|vertical|horizontal)\n");
}

}  // namespace
}  // namespace kavelune::service::cli
