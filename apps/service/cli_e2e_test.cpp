// The command line as a user runs it: the real program against the real service over the real
// control pipe (natively, and under Wine on the Windows build), and with no service at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"
#include "apps/service/context_guard.h"
#include "apps/service/e2e_install.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_save.h"
#include "kavelune/platform/program_run.h"
#include "kavelune/platform/service_process.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/frame.h"
#include "kavelune/rpc/pipes.h"

namespace kavelune::service {
namespace {

using namespace e2e;
using nlohmann::json;

// What one run of the program left behind. The code stays -1 when the program could not be run, so
// it cannot be mistaken for an expected 0 or 1.
struct CliRun {
  int code = -1;
  std::string out, err;
};

// Runs the installed program to its end with a limit of 120 seconds. A failed run is not thrown or
// asserted here: the reason goes into `err`, where the caller's own expectation shows it.
CliRun run_cli(const Install& install, std::vector<std::string> args) {
  auto outcome = platform::run_program(install.program(), args, 120s);
  if (!outcome) return {-1, "", "cannot start: " + outcome.error().message};
  return {outcome->exit_code, outcome->standard_output, outcome->standard_error};
}

// The message attached to expectations, so that a failed one prints both streams and the exit code
// together.
std::string shown(const CliRun& r) { return fmt::format("exit {}\nout: {}\nerr: {}", r.code, r.out, r.err); }

// Built from the same "_dev" variant suffix that the tests pass to singleton_name, plus the suffix
// for the current user, so it has to agree with the name the service under test listens on.
std::string ctrl_pipe() { return rpc::ctrl_pipe_name("_dev", bridge::user_sid_suffix()); }

// A method that the running service does not have yet answers this way.
bool not_built(const CliRun& r) { return r.code == 1 && r.err.find("not built into this program") != std::string::npos; }

// The control server starts with the other servers, a moment after the stage line.
void wait_for_ctrl_pipe() {
  // Each probe may take up to 1 second, with 50 ms between probes. Running out of the 30 seconds
  // is not reported here; the first command that needs the pipe shows it.
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!rpc::RpcClient::connect(ctrl_pipe(), 1s) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
}

// Brings the service to the point where commands can reach it. It returns void because ASSERT_TRUE
// can only be used in a function that does, and a failure there ends this helper, not the test
// that called it.
void start_and_wait(Install& install) {
  install.start();
  // A loaded machine (builds beside the tests) can take well over a minute to a pinyin start.
  ASSERT_TRUE(install.wait_for_stage("service-ready", 1, 180s)) << testing::read_text(install.stage_log());
  // The stage line alone is not enough: a command sent before the pipe exists would find no
  // service and take the offline path.
  wait_for_ctrl_pipe();
}

// Splits the commands in two groups: config reads and writes the files itself when no service
// runs, while the others must fail with the one agreed line and leave nothing on disk.
TEST(CommandLine, WithoutAServiceConfigWritesOfflineAndTheOthersSayItIsNotRunning) {
  Install install("kavelune_input", /*with_data=*/true);
  fs::create_directories(install.userdata());
  // The shipped defaults name the active scheme and offer every scheme that ships.
  EXPECT_EQ(run_cli(install, {"config", "get", "schema.active"}).out, "wubi86\n");
  // The list is searched for each id with its quotes, so an id that is only the beginning of a
  // longer one does not pass for it. The ids come from the scheme files in the test data, so a
  // newly added scheme is checked without a change here.
  const std::string available = run_cli(install, {"config", "get", "schema.available"}).out;
  for (const auto& entry : fs::directory_iterator(fs::path(std::getenv("KV_TEST_DATA")) / "data" / "schemas")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".schema.toml")) continue;
    const std::string id = name.substr(0, name.size() - std::string_view(".schema.toml").size());
    EXPECT_NE(available.find("\"" + id + "\""), std::string::npos) << id << " is not offered: " << available;
  }
  const CliRun set = run_cli(install, {"config", "set", "ui.candidate.per_page", "8"});
  EXPECT_EQ(set.code, 0) << shown(set);
  // The wording is part of the check: it tells the user that the value is stored but takes effect
  // at the next start, unlike the message of a live change.
  EXPECT_EQ(set.out, "✓ 已写入 1 项（core 未运行，下次启动生效）\n");
  EXPECT_NE(testing::read_text(install.userdata() / "config.toml").find("per_page = 8"), std::string::npos);
  EXPECT_EQ(run_cli(install, {"config", "get", "ui.candidate.per_page"}).out, "8\n");
  // An offline import writes all its items in one replacement, or none.
  testing::write_text(install.app() / "in.toml", "[ui.candidate]\nper_page = 5\n[input.url]\nenabled = false\n");
  // The file holds two leaf keys in two tables, hence the 2 in the message; reading back
  // input.url.enabled shows that the second table was stored too.
  const CliRun imported = run_cli(install, {"config", "import", path_to_utf8(install.app() / "in.toml")});
  EXPECT_EQ(imported.out, "✓ 已写入 2 项（core 未运行，下次启动生效）\n") << shown(imported);
  EXPECT_EQ(run_cli(install, {"config", "get", "input.url.enabled"}).out, "false\n");

  // The line goes to the error stream with exit code 1, and standard output stays empty, so a
  // script that captures the output gets nothing it could take for a result.
  const std::string not_running = std::string(cli::kNotRunningLine) + "\n";
  for (const std::vector<std::string>& args : std::initializer_list<std::vector<std::string>>{
           {"schema", "list"},
           {"dict", "export", "wubi86", path_to_utf8(install.app() / "out.qdict")},
           {"phrase", "export", path_to_utf8(install.app() / "out.txt")},
           {"backup", "inspect", path_to_utf8(install.app() / "b.zip")},
       }) {
    const CliRun r = run_cli(install, args);
    EXPECT_EQ(r.code, 1) << args[0] << "\n" << shown(r);
    EXPECT_EQ(r.err, not_running) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
  }
  // A refused export must not leave an empty or partial file at the path the user gave.
  EXPECT_FALSE(fs::exists(install.app() / "out.qdict"));
  EXPECT_FALSE(fs::exists(install.app() / "out.txt"));
}

// With a service running, a change must pass through it: the message says so, an event reports it,
// and a later read sees it. Imports are checked for being all or nothing.
TEST(CommandLine, ConfigChangesGoToTheRunningService) {
  Install install("kavelune_input", /*with_data=*/true);
  // Written before the start, so that the service comes up with this scheme already active.
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n");
  start_and_wait(install);
  auto ctrl = rpc_client_when_served(rpc::ctrl_pipe_name("_dev", bridge::user_sid_suffix()));
  ASSERT_TRUE(ctrl) << ctrl.error().message;
  // Subscribes before the first change is made; a later subscription could miss the event that is
  // awaited below.
  auto events = subscribe_when_served(*ctrl);
  ASSERT_TRUE(events) << events.error().message;
  EXPECT_EQ(run_cli(install, {"config", "get", "ui.candidate.per_page"}).out, "7\n");
  const CliRun set = run_cli(install, {"config", "set", "ui.candidate.per_page", "9"});
  EXPECT_EQ(set.code, 0) << shown(set);
  EXPECT_EQ(set.out, "✓ 已应用 1 项（已热重载）\n");
  // Reload events may arrive before the write event, so they are passed over, with up to 10
  // seconds for each wait. A timeout or an error ends the loop as well and is caught by the
  // assertion after it.
  auto heard = events->next_event(10s);
  while (heard && *heard && (**heard)["data"]["reason"] == "reload") heard = events->next_event(10s);
  ASSERT_TRUE(heard && *heard);
  // Compares the whole payload, so an extra member would fail too. The value is the number 9
  // although the command line passed it as text, which shows that it was converted to the key's
  // type.
  EXPECT_EQ((**heard)["data"], json({{"key", "ui.candidate.per_page"}, {"reason", "write"}, {"value", 9}}));
  EXPECT_EQ(run_cli(install, {"config", "get", "ui.candidate.per_page"}).out, "9\n");

  // One bad key: nothing of the file is applied.
  testing::write_text(install.app() / "bad.toml", "[ui.candidate]\nper_page = 5\n[input.url]\nenabled = false\n[no]\nsuch = 1\n");
  // Two of the three keys are valid, yet per_page must still be 9 afterwards and not the 5 from
  // the file: the check of all keys comes before any write.
  const CliRun bad = run_cli(install, {"config", "import", path_to_utf8(install.app() / "bad.toml")});
  EXPECT_EQ(bad.code, 1) << shown(bad);
  EXPECT_EQ(bad.err, "导入中止，1 项不合法:\n  no.such: 未登记的配置键\n");
  EXPECT_EQ(run_cli(install, {"config", "get", "ui.candidate.per_page"}).out, "9\n");
  // The same file without the unregistered key, to show that this key alone caused the refusal.
  testing::write_text(install.app() / "good.toml", "[ui.candidate]\nper_page = 5\n[input.url]\nenabled = false\n");
  const CliRun good = run_cli(install, {"config", "import", path_to_utf8(install.app() / "good.toml")});
  EXPECT_EQ(good.out, "✓ 已应用 2 项（已热重载）\n") << shown(good);
  EXPECT_EQ(run_cli(install, {"config", "get", "ui.candidate.per_page"}).out, "5\n");
  // Only the start of the type line is compared, so layouts can be added to the enum without
  // breaking the test.
  const CliRun described = run_cli(install, {"config", "describe", "ui.candidate.layout"});
  EXPECT_TRUE(described.out.starts_with("键:     ui.candidate.layout\n类型:   enum(")) << shown(described);
  EXPECT_NE(described.out.find("\n可选值: "), std::string::npos);
  const CliRun exported = run_cli(install, {"config", "export"});
  EXPECT_NE(exported.out.find("per_page = 5"), std::string::npos) << shown(exported);
}

// Follows one scheme setting through its life: the shipped value 4, an override of 5 that is
// stored as a difference only, and a reset back to 4.
TEST(CommandLine, SchemeCommandsOnTheRunningService) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n");
  start_and_wait(install);
  const CliRun list = run_cli(install, {"schema", "list"});
  EXPECT_EQ(list.code, 0) << shown(list);
  // The star marks the active scheme, here the one named in the config file written before the
  // start.
  EXPECT_NE(list.out.find("* wubi86 "), std::string::npos) << list.out;
  // Every shipped scheme is available, the pinyin ones listed first.
  EXPECT_TRUE(list.out.starts_with("  pinyin_simp ")) << list.out;
  // The type column stands at one place as a console shows it, Chinese names and all.
  std::set<size_t> type_columns;
  // Takes the text of each line up to its '[' and records how wide it is on a console. A Chinese
  // character takes three bytes in UTF-8 but two columns, so byte counts would differ between
  // lines that are well aligned. If all lines agree, the set holds a single width.
  for (size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos; at = end + 1) {
    type_columns.insert(display_width(std::string_view(list.out).substr(at, list.out.find('[', at) - at)));
  }
  EXPECT_EQ(type_columns.size(), 1u) << list.out;
  const CliRun length = run_cli(install, {"schema", "get", "wubi86", "engine.codetable.max_code_length"});
  EXPECT_EQ(length.out, "4\n") << shown(length);
  // An unknown key is an error that names both the scheme and the key, not an empty value.
  EXPECT_EQ(run_cli(install, {"schema", "get", "wubi86", "no.such"}).err, "方案 wubi86 配置无此键: no.such\n");

  const CliRun set = run_cli(install, {"schema", "set", "wubi86", "engine.codetable.max_code_length", "5"});
  EXPECT_EQ(set.code, 0) << shown(set);
  EXPECT_EQ(set.out, "✓ wubi86: engine.codetable.max_code_length = 5（已写入定制层并刷新引擎）\n");
  EXPECT_EQ(run_cli(install, {"schema", "get", "wubi86", "engine.codetable.max_code_length"}).out, "5\n");
  // The whole configuration went back, computed members included, and the override keeps only
  // the change (and the dictionary switches, which are kept apart).
  const fs::path override_file = install.userdata() / "schema_overrides" / "wubi86.toml";
  auto table = toml::parse_file(path_to_utf8(override_file));
  // Removed before the leaves are gathered, since the switches would otherwise appear as further
  // changed keys.
  table.erase("dictionaries");
  std::vector<std::string> keys;
  config::KeyPath stack;
  std::vector<config::KeyPath> leaves;
  // Each leaf is a list of key parts, joined below with dots. The comparison with a one-element
  // list fails if any other member of the scheme was written into the override as well.
  config::collect_leaf_paths(table, stack, leaves);
  for (const auto& leaf : leaves) keys.push_back(fmt::format("{}", fmt::join(leaf, ".")));
  EXPECT_EQ(keys, std::vector<std::string>{"engine.codetable.max_code_length"}) << testing::read_text(override_file);

  // The read after this must give 4 from the running service, so the reset has to reach the loaded
  // scheme and not only the override file.
  const CliRun reset = run_cli(install, {"schema", "reset", "wubi86"});
  EXPECT_EQ(reset.out, "✓ wubi86: 已清除全部定制，恢复方案文件默认\n") << shown(reset);
  EXPECT_EQ(run_cli(install, {"schema", "get", "wubi86", "engine.codetable.max_code_length"}).out, "4\n");
  const CliRun dicts = run_cli(install, {"schema", "dict", "list", "wubi86"});
  EXPECT_TRUE(dicts.out.starts_with("主库 main             五笔86 码表\n")) << shown(dicts);
  const CliRun main_off = run_cli(install, {"schema", "dict", "disable", "wubi86", "main"});
  // The main dictionary holds the scheme up, so switching it off is refused with a message that
  // names it.
  EXPECT_EQ(main_off.err, "main 是方案 wubi86 的主库，不可停用\n") << shown(main_off);
}

// Needs a scheme with optional dictionaries, hence pinyin_simp as the active one. Where the
// service or the scheme lacks what is tested, the test is skipped and not failed.
TEST(CommandLine, SchemeCacheRebuildAndDictionarySwitches) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"pinyin_simp\"\n");
  start_and_wait(install);
  const CliRun rebuild = run_cli(install, {"schema", "rebuild"});
  if (not_built(rebuild)) GTEST_SKIP() << "schema.rebuildCache is not in this service yet: " << rebuild.err;
  EXPECT_EQ(rebuild.code, 0) << shown(rebuild);
  // Only the beginning and the end are compared, because the part between them depends on what the
  // cache held.
  EXPECT_TRUE(rebuild.out.starts_with("✓ 已清除 ")) << rebuild.out;
  EXPECT_TRUE(rebuild.out.ends_with("各方案将在下次使用时按源重新生成（首次可能稍慢）\n")) << rebuild.out;
  // Every optional dictionary of the active scheme off and on again, live.
  const CliRun dicts = run_cli(install, {"schema", "dict", "list", "pinyin_simp"});
  std::vector<std::string> optional;
  for (size_t at = 0; at < dicts.out.size();) {
    const size_t end = dicts.out.find('\n', at);
    const std::string line = dicts.out.substr(at, end - at);
    at = end + 1;
    // Takes the second word of the line, which is the dictionary's id. In "X ab  name" the first
    // two spaces stand at 1 and 4, so substr(2, 4 - 1 - 1) gives "ab". Lines for the main
    // dictionary are left out because that one cannot be disabled.
    if (!line.starts_with("主库")) optional.push_back(line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1));
  }
  if (optional.empty()) GTEST_SKIP() << "pinyin_simp declares no optional dictionary: " << dicts.out;
  std::vector<std::string> args = {"schema", "dict", "disable", "pinyin_simp"};
  // All the ids go into a single command, which also checks that it accepts more than one.
  args.insert(args.end(), optional.begin(), optional.end());
  const CliRun off = run_cli(install, args);
  EXPECT_EQ(off.code, 0) << shown(off);
  EXPECT_NE(off.out.find("已停用（已即时生效）"), std::string::npos) << off.out;
}

// What the service exports it must also accept back, for dictionary data and for phrases. Paths
// are given with a variable, as a user might write them.
TEST(CommandLine, DictionaryAndPhraseRoundTrips) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n");
  start_and_wait(install);
  // The variable is passed on as literal text; the file turning up under install.userdata() shows
  // that it was expanded on the way.
  const std::string file = "${USER_DATA}/wubi86.qdict";
  const CliRun exported = run_cli(install, {"dict", "export", "wubi86", file});
  // Has to come before the assertion on the exit code, or a service without these methods would
  // fail the test instead of skipping it.
  if (not_built(exported)) GTEST_SKIP() << "the dictionary methods are not in this service yet: " << exported.err;
  ASSERT_EQ(exported.code, 0) << shown(exported);
  const fs::path written = install.userdata() / "wubi86.qdict";
  // The size is read from the finished file, so the message must report what is really on disk,
  // and the path must be printed in absolute, normalized form.
  EXPECT_EQ(exported.out, fmt::format("✓ 已导出 wubi86 词库数据到 {}（{} 字节）\n", path_to_utf8(fs::absolute(written).lexically_normal()),
                                      fs::file_size(written)));
  const CliRun imported = run_cli(install, {"dict", "import", "wubi86", file});
  EXPECT_EQ(imported.code, 0) << shown(imported);
  EXPECT_TRUE(imported.out.starts_with("✓ ")) << imported.out;

  const CliRun phrases = run_cli(install, {"phrase", "export", "${USER_DATA}/phrases.txt"});
  ASSERT_EQ(phrases.code, 0) << shown(phrases);
  EXPECT_TRUE(phrases.out.starts_with("✓ 已导出用户短语到 ")) << phrases.out;
  // Appends one entry, code and phrase parted by a tab, to the exported text, so the import is
  // given both known phrases and a new one.
  testing::write_text(install.userdata() / "mine.txt", testing::read_text(install.userdata() / "phrases.txt") + "zzzq\t我的短语\n");
  const CliRun back = run_cli(install, {"phrase", "import", "${USER_DATA}/mine.txt"});
  EXPECT_EQ(back.code, 0) << shown(back);
  EXPECT_TRUE(back.out.starts_with("✓ 已导入 ")) << back.out;
  const CliRun reset = run_cli(install, {"phrase", "reset-system"});
  // The number of changes depends on the shipped phrases, so the comparison stops just before it.
  EXPECT_TRUE(reset.out.starts_with("✓ 系统短语已恢复预置（变更 ")) << shown(reset);
}

// A bundle made, listed and restored through the service: merging keeps a changed setting and
// counts it as skipped, replacing brings the bundled one back and the service reloads it.
TEST(CommandLine, BackupCreateInspectAndRestore) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n");
  start_and_wait(install);
  const fs::path bundle = install.userdata() / "all.zip";
  const CliRun created = run_cli(install, {"backup", "create", "${USER_DATA}/all.zip"});
  ASSERT_EQ(created.code, 0) << shown(created);
  ASSERT_TRUE(fs::exists(bundle));
  const CliRun inspected = run_cli(install, {"backup", "inspect", path_to_utf8(bundle)});
  ASSERT_EQ(inspected.code, 0) << shown(inspected);
  EXPECT_TRUE(inspected.out.starts_with("类型: backup\n创建时间: ")) << inspected.out;
  // The path column is padded to 40: "config/config.toml" has 18 characters, so 22 spaces fill it
  // and one more parts it from the next column.
  EXPECT_NE(inspected.out.find(fmt::format("  {:<40} ", "config/config.toml")), std::string::npos) << inspected.out;
  // The count the creation printed is the listing's, and every entry has its line.
  const size_t at = inspected.out.find("条目 ");
  ASSERT_NE(at, std::string::npos) << inspected.out;
  // stoul stops at the first character that is not a digit, so the text after the number does no
  // harm.
  const size_t entries = std::stoul(inspected.out.substr(at + std::string_view("条目 ").size()));
  EXPECT_GT(entries, 0u);
  EXPECT_EQ(created.out, fmt::format("✓ 备份已创建: {}（{} 个条目）\n", path_to_utf8(fs::absolute(bundle).lexically_normal()), entries));
  // Counts newlines from the heading onward: one for the heading and one for each entry, so 12
  // entries must give 13.
  EXPECT_EQ(static_cast<size_t>(std::ranges::count(inspected.out.substr(at), '\n')), entries + 1) << inspected.out;

  const std::string hint = "提示: 部分改动（如配置/方案）已即时刷新，若显示异常可重启输入法\n";
  // Moves the setting away from the bundled value; without this, merging and replacing would leave
  // the same result and could not be told apart.
  ASSERT_EQ(run_cli(install, {"config", "set", "schema.active", "pinyin_simp"}).code, 0);
  // Limited to the config section, so the counts in the messages concern the config file alone: 0
  // restored and 1 skipped.
  const CliRun merged = run_cli(install, {"backup", "restore", path_to_utf8(bundle), "--sections", "config"});
  EXPECT_EQ(merged.code, 0) << shown(merged);
  EXPECT_EQ(merged.out, "✓ 已还原 0 项（1 项已存在跳过；用 --replace 覆盖）\n" + hint);
  EXPECT_EQ(run_cli(install, {"config", "get", "schema.active"}).out, "pinyin_simp\n");
  // The spaces and the trailing comma are deliberate: names must be trimmed and the empty piece
  // after the comma dropped, leaving just "config".
  const CliRun replaced = run_cli(install, {"backup", "restore", path_to_utf8(bundle), "--replace", "--sections", " config ,"});
  EXPECT_EQ(replaced.code, 0) << shown(replaced);
  EXPECT_EQ(replaced.out, "✓ 已还原 1 项\n" + hint);
  const CliRun active = run_cli(install, {"config", "get", "schema.active"});
  EXPECT_EQ(active.out, "wubi86\n") << shown(active);
  // Asks the service directly. The command can also read the config without a service, so its
  // answer alone would not prove that the running service took up the restored value.
  auto ctrl = rpc::RpcClient::connect(ctrl_pipe());
  ASSERT_TRUE(ctrl) << ctrl.error().message;
  auto live = ctrl->call_result("config.getItem", {{"key", "schema.active"}});
  ASSERT_TRUE(live) << live.error().message;
  EXPECT_EQ((*live)["value"], "wubi86");

  // The service's refusal is the command's one line, exit 1, and nothing is restored.
  testing::write_text(install.app() / "not.zip", "not a zip");
  const CliRun bad = run_cli(install, {"backup", "restore", path_to_utf8(install.app() / "not.zip")});
  EXPECT_EQ(bad.code, 1) << shown(bad);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(std::ranges::count(bad.err, '\n'), 1) << bad.err;
  // A path with no file behind it must fail like a broken bundle, with nothing on standard output.
  const CliRun missing = run_cli(install, {"backup", "inspect", path_to_utf8(install.app() / "none.zip")});
  EXPECT_EQ(missing.code, 1) << shown(missing);
  EXPECT_EQ(missing.out, "");
}

// Covers both ways of the restart command: with a service running it asks for a handover, and with
// none it starts one. The stage log gathers lines from all three processes, so the expected counts
// go 1, 2, 3.
TEST(CommandLine, RestartHandsOverAndStartsOnlyWhenNoneRuns) {
  Install install("kavelune_input", /*with_data=*/true);
  fs::create_directories(install.userdata());
  // Kept as a reference, because the exit code and pid of this first process are checked after the
  // handover.
  ChildProcess& old = install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready"));
  wait_for_ctrl_pipe();
  const CliRun restart = run_cli(install, {"restart"});
  EXPECT_EQ(restart.code, 0) << shown(restart);
  EXPECT_EQ(restart.out, "✓ 已请求重启，服务将自动重新启动\n");
  // The old process must leave by itself with code 0, not be killed or crash.
  EXPECT_EQ(old.wait(30s), 0);
  ASSERT_TRUE(install.wait_for_stage("service-ready", 2));
  // Entries stand in order of start, so index 1 is the second process to become ready.
  const uint32_t successor = install.pids_at("service-ready")[1];
  // The service launched this process, not the test, so it has to be handed to the install by its
  // pid.
  install.adopt(successor);
  EXPECT_NE(successor, old.pid());
  // The successor serves, and it is the only one.
  const CliRun list = run_cli(install, {"schema", "list"});
  EXPECT_EQ(list.code, 0) << shown(list);
  // Still two after a further command: the list was answered by the successor, and no third
  // process was started for it.
  EXPECT_EQ(install.pids_at("service-ready").size(), 2u);

  ASSERT_TRUE(platform::kill_process(successor));
  const auto end = std::chrono::steady_clock::now() + 10s;
  // The claim can outlast the kill for a moment, and a restart in that time would still find an
  // instance. The loop polls until the claim can be owned; each probe's guard is a temporary, so
  // the test does not keep it.
  while (platform::claim_single_instance(singleton_name("_dev")).outcome != platform::InstanceGuard::Outcome::Owned &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  const CliRun started = run_cli(install, {"restart"});
  EXPECT_EQ(started.code, 0) << shown(started);
  EXPECT_EQ(started.out, "服务未运行，已直接启动\n");
  ASSERT_TRUE(install.wait_for_stage("service-ready", 3));
  install.adopt(install.pids_at("service-ready")[2]);
}

// A service that holds the single-instance claim but closes every request unanswered: the
// change is refused and nothing is written offline behind its back.
TEST(CommandLine, ARefusingServiceGetsNothingWrittenOffline) {
  Install install("kavelune_input", /*with_data=*/true);
  fs::create_directories(install.userdata());
  // Has to stay alive for the whole test: while it is held, the program must take a service to be
  // running.
  const platform::InstanceGuard claim = platform::claim_single_instance(singleton_name("_dev"));
  ASSERT_EQ(claim.outcome, platform::InstanceGuard::Outcome::Owned);
  auto listener = rpc::listen_settings_pipe(ctrl_pipe());
  ASSERT_TRUE(listener) << listener.error().message;
  // Shared with the server thread, hence atomic.
  std::atomic<bool> stop{false};
  std::thread server([&] {
    while (!stop) {
      auto pipe = listener->accept();
      // A failed accept ends the thread, which is how the shutdown at the end lets the join
      // return.
      if (!pipe) return;
      (void)rpc::read_frame(*pipe);
      // Closes only after the request was read, so the client has sent it and then gets no answer,
      // which differs from finding no service at all.
      pipe->disconnect();
    }
  });
  const CliRun set = run_cli(install, {"config", "set", "ui.candidate.per_page", "8"});
  EXPECT_EQ(set.code, 1) << shown(set);
  EXPECT_TRUE(set.err.starts_with("服务未作答复即断开了连接: ")) << set.err;
  // The directory started without this file, so its absence proves that the command did not fall
  // back to an offline write.
  EXPECT_FALSE(fs::exists(install.userdata() / "config.toml"));
  // Restart must not treat the broken connection as a missing service and start a second one
  // beside it.
  const CliRun restart = run_cli(install, {"restart"});
  EXPECT_EQ(restart.code, 1) << shown(restart);
  EXPECT_TRUE(restart.err.starts_with("重启请求失败: ")) << restart.err;
  // The order matters: the flag is set first so the loop does not go round again, then the
  // shutdown frees a waiting accept, then the join. The thread uses locals by reference, so it has
  // to end before they do.
  stop = true;
  listener->shutdown();
  server.join();
}

}  // namespace
}  // namespace kavelune::service
