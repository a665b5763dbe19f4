#include "apps/uninstall/entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/archive/writer.h"
#include "apps/uninstall/uninstall_log.h"
#include "apps/uninstall/uninstall_testing.h"
#include "kavelune/platform/command_line.h"

namespace kavelune::uninstall {
namespace {

using ::testing::HasSubstr;
using testing::FakeMachine;

TEST(CommandLine, MatchesWholeArgumentsOnly) {
  const CommandLine ignored = parse_command_line({"u.exe", "--SILENT", "--silent=1", "/silent"});
  EXPECT_FALSE(ignored.silent);
  const CommandLine given = parse_command_line({"u.exe", "x", "--keep-user-data", "--silent", "--silent"});
  EXPECT_TRUE(given.silent);
  EXPECT_TRUE(given.keep_user_data);
  EXPECT_TRUE(parse_command_line({"--self-delete"}).self_delete);  // the program path counts too
}

TEST(SelfDeleteArgs, TakeTheTwoArgumentsAfterTheSwitch) {
  EXPECT_FALSE(parse_self_delete_args({"u.exe", "--self-delete"}).dir);
  const SelfDeleteArgs no_pid = parse_self_delete_args({"u.exe", "--self-delete", "C:\\P\\Kv", "12x"});
  EXPECT_EQ(no_pid.dir, path_from_utf8("C:\\P\\Kv"));
  EXPECT_FALSE(no_pid.parent);
  const SelfDeleteArgs full = parse_self_delete_args({"u.exe", "--silent", "--self-delete", "D", "4242", "tok"});
  EXPECT_EQ(full.parent, 4242u);
  EXPECT_EQ(full.token, "tok");
}

TEST(RelaunchParameters, ComeBackAsTheSameArguments) {
  const std::vector<std::string> args = {"u.exe", "--silent", "C:\\Program Files\\Kv", "say \"hi\"", "trail\\", "a b\\"};
  const std::string parameters = relaunch_parameters(args);
  EXPECT_EQ(platform::split_windows_command_line("u.exe " + parameters), args);
  EXPECT_EQ(relaunch_parameters({"u.exe"}), "");
}

TEST(LockFile, ParsesTheHolderAndItsCreationTime) {
  struct Case {
    std::string_view text;
    std::optional<LockRecord> want;
  };
  for (const Case& c : std::vector<Case>{
           {"  4242|5 \r\n", LockRecord{4242, 5}},
           {"4242", LockRecord{4242, std::nullopt}},
           {"0|1", std::nullopt},
           {"abc", std::nullopt},
           {"12|", std::nullopt},
           {"12|x", std::nullopt},
           {"99999999999", std::nullopt},
           {"", std::nullopt},
           {"12|99999999999999999999", std::nullopt},
       }) {
    EXPECT_EQ(parse_lock(c.text), c.want) << c.text;
  }
}

TEST(LockFile, BusyOnlyForALiveHolder) {
  testing::FakeProcessTable processes;
  processes.processes[4242] = {"setup.exe", 132000000000000000ull};
  constexpr uint64_t kHour = 36'000'000'000ull;
  const uint64_t now = 140000000000000000ull;
  struct Case {
    std::string text;
    std::optional<uint64_t> written;
    bool busy;
  };
  for (const Case& c : std::vector<Case>{
           {"4242", now - 23 * kHour, true},
           {"4242", now - 25 * kHour, false},
           {"4242", std::nullopt, false},
           {"4242|132000000000000000", now - 7 * 24 * kHour, true},
           {"4242|132000000000000001", now, false},  // the id went to another process
           {"4343", now, false},                     // the holder is gone
       }) {
    EXPECT_EQ(busy_holder(c.text, c.written, now, processes).has_value(), c.busy) << c.text;
  }
}

// The argument log lies in the temporary folder or nowhere: without one found (no full path,
// as the real machine gives "." then) nothing is written in the folder the program was started
// from, nor below it.
TEST(ArgsLog, OnlyInTheTemporaryFolder) {
  for (const char* temp : {"", ".", "relative"}) {
    SCOPED_TRACE(std::string("TEMP=") + temp);
    FakeMachine m;
    m.env["TEMP"] = temp;
    EXPECT_EQ(args_log_path(), std::nullopt);
    const std::filesystem::path stray =
        std::filesystem::current_path() / path_from_utf8(temp) / "kavelune_installer_args.log";
    ASSERT_FALSE(std::filesystem::exists(stray));
    args_log("uninstall: exit=5");
    append_args_log("bytes");
    EXPECT_FALSE(std::filesystem::exists(stray));
  }
  FakeMachine m;
  args_log("uninstall: exit=5");
  EXPECT_EQ(FakeMachine::read(path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log"), "uninstall: exit=5\n");
}

TEST(RunEntry, EndsWithItsDocumentedCodes) {
  FakeMachine m("");
  const std::filesystem::path args_log = path_from_utf8(m.env["TEMP"]) / "kavelune_installer_args.log";
  // Not elevated: the silent run says so; the windowed one relaunches and ends, its part done.
  m.elevated = false;
  EXPECT_EQ(run_entry({"u.exe", "--silent"}), 5);
  EXPECT_THAT(FakeMachine::read(args_log), HasSubstr("uninstall: exit=5 needs_admin argv=[\"u.exe\", \"--silent\"]\n"));
  EXPECT_EQ(run_entry({"u.exe", "C:\\a b"}), 0);
  EXPECT_EQ(m.relaunches, std::vector<std::string>{"\"C:\\a b\""});
  // Elevated, but the program carries no archive.
  m.elevated = true;
  m.exe = m.root() / "plain.exe";
  FakeMachine::write(m.exe, archive::minimal_pe_image());
  EXPECT_EQ(run_entry({"u.exe", "--silent"}), 1);
  // Another installer holds the lock: nothing changes.
  archive::ArchiveContents contents;
  contents.manifest = std::string(FakeMachine::kMinimalManifest);
  FakeMachine::write(m.exe, archive::append_archive(archive::minimal_pe_image(), contents));
  m.processes.processes[4242] = {"setup.exe", 5};
  FakeMachine::write(installer_lock_path(), "4242|5");
  EXPECT_EQ(run_entry({"u.exe"}), 1618);
  EXPECT_EQ(m.warnings_shown.size(), 1u);
  EXPECT_THAT(m.warnings_shown[0], ::testing::StartsWith("Kv Input 安装程序|另一个安装程序实例正在运行（进程 4242）"));
  EXPECT_EQ(m.window_runs, 0);
  // The holder gone, but no installation recorded: the window does not open, a message says why.
  m.processes.processes.clear();
  EXPECT_EQ(run_entry({"u.exe"}), 1605);
  EXPECT_EQ(m.window_runs, 0);
  ASSERT_EQ(m.warnings_shown.size(), 2u);
  EXPECT_THAT(m.warnings_shown[1], ::testing::StartsWith("Kv Input 卸载程序|未找到可卸载的安装，本次未做任何改动：不是本产品的安装目录（没有安装回执）"));
  EXPECT_FALSE(std::filesystem::exists(installer_lock_path()));
  // The installation recorded: the lock is taken, the window runs, the lock goes.
  m.record_installation(path_from_utf8(m.env["ProgramFiles"]) / "Kv");
  EXPECT_EQ(run_entry({"u.exe"}), 0);
  EXPECT_EQ(m.window_runs, 1);
  EXPECT_FALSE(std::filesystem::exists(installer_lock_path()));
  EXPECT_THAT(FakeMachine::read(args_log),
              HasSubstr("uninstall-start: silent=false keep_user_data=false admin=true argv=[\"u.exe\"]\n"));
}

}  // namespace
}  // namespace kavelune::uninstall
