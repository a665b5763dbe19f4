/*
 * Checks how the folders, the variables, the resource lookup and the status follow from the
 * outside facts. Most tests build a `Machine`, a throwaway set of roots with a fake environment,
 * and hand its sources to a `DataDirs`. Since that object fixes the variant, portable mode and the
 * custom folder on first use, a test that changes one of those facts builds a new object, while
 * changes on disk below the roots show up in an existing one. Log lines are captured where a
 * fallback or a choice has to be reported.
 */
#include "kavelune/config/data_dirs.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/base/log.h"
#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/config/variant.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/resolve_path.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using kavelune::testing::LogCapture;

// Gives the same UTF-8 form that the log lines and the directory variables are expected to hold,
// so non-ASCII folders compare correctly.
std::string text_of(const fs::path& path) { return path_to_utf8(path); }

// A program folder, a roaming and a local root in a fresh folder, and a fake environment.
struct Machine {
  kavelune::testing::TempDir tmp;
  // The transparent comparison lets the reader look up a `string_view` without building a string.
  std::map<std::string, std::optional<std::string>, std::less<>> env;  // nullopt: set but not Unicode
  std::string exe_name = "kavelune_input.exe";
  bool has_exe = true, has_roaming = true, has_local = true;

  // Only the roots are made. The product folders below them stay absent, so every test starts out
  // like a first run.
  Machine() {
    fs::create_directories(app());
    fs::create_directories(roaming());
    fs::create_directories(local());
  }
  fs::path app() const { return tmp.path() / "app"; }
  fs::path roaming() const { return tmp.path() / "roaming"; }
  fs::path local() const { return tmp.path() / "local"; }

  // The callbacks hold `this`, so the machine must outlive each `DataDirs` built from it, and
  // later changes to `env` or the `has_` flags are seen by objects that already exist.
  DataDirSources sources() const {
    return DataDirSources{
        .env = [this](std::string_view name) -> Result<std::optional<std::string>> {
          const auto it = env.find(name);
          // Three outcomes are kept apart: unset is an empty value, not Unicode is an error, and
          // anything else is the text itself.
          if (it == env.end()) return std::nullopt;
          if (!it->second) return fail("not Unicode");
          return it->second;
        },
        .executable_path = [this]() -> std::optional<fs::path> {
          if (!has_exe) return std::nullopt;
          // No such file is ever created; only the path matters for the program folder and the
          // variant.
          return app() / exe_name;
        },
        .roaming_app_data = [this]() -> std::optional<fs::path> {
          if (!has_roaming) return std::nullopt;
          return roaming();
        },
        .local_app_data = [this]() -> std::optional<fs::path> {
          if (!has_local) return std::nullopt;
          return local();
        },
    };
  }
};

// The variable decides whenever it can be read, even when its value is empty or unknown; only
// otherwise does the program's name count.
TEST(DevVariant, FollowsVariableThenProgramStem) {
  struct Case {
    std::optional<std::optional<std::string>> variable;  // outer nullopt: unset
    std::optional<std::string> exe;
    bool dev;
  };
  // As the inner optional this means set but unreadable, which differs from `std::nullopt` in the
  // same column, meaning unset.
  const std::optional<std::string> not_unicode;
  // The variable is compared without regard to case but is not trimmed, so " dev" does not count.
  // The program's stem is compared exactly: "_DEV" fails, and "kavelune_input_dev.exe.bak" has the
  // stem "kavelune_input_dev.exe", which does not end in "_dev".
  for (const Case& c : std::initializer_list<Case>{
           {std::optional<std::string>("Dev"), "kavelune_input.exe", true},
           {std::optional<std::string>("DEV"), "kavelune_input.exe", true},
           {std::optional<std::string>("development"), "kavelune_input_dev.exe", false},
           {std::optional<std::string>(" dev"), "kavelune_input_dev.exe", false},
           {std::optional<std::string>(""), "kavelune_input_dev.exe", false},
           {std::nullopt, "kavelune_input_dev.exe", true},
           {std::nullopt, "kavelune_input_DEV.exe", false},
           {std::nullopt, "kavelune_input_dev", true},
           {std::nullopt, "kavelune_input_dev.exe.bak", false},
           {std::nullopt, ".x_dev", true},  // a leading dot is not an extension
           {std::nullopt, std::nullopt, false},
           {not_unicode, "kavelune_input_dev.exe", true},  // an unreadable value is as good as unset
       }) {
    // Answers the same for every name, so the case does not depend on which variable is asked for.
    const platform::EnvReader env = [&](std::string_view) -> Result<std::optional<std::string>> {
      if (!c.variable) return std::nullopt;
      if (!*c.variable) return fail("not Unicode");
      return *c.variable;
    };
    std::optional<fs::path> exe;
    if (c.exe) exe = fs::path("/opt/kv") / *c.exe;
    EXPECT_EQ(detect_dev_variant(env, exe), c.dev)
        << (c.variable ? c.variable->value_or("(bad)") : "(unset)") << " " << c.exe.value_or("(none)");
  }
}

TEST(DataDirs, FoldersOfAReleaseAndADevelopmentBuild) {
  Machine m;
  {
    // Scoped because the variant is settled by the first question; the development case below
    // needs an object of its own.
    const DataDirs dirs(m.sources());
    EXPECT_FALSE(dirs.is_dev_variant());
    EXPECT_FALSE(dirs.is_portable_mode());
    EXPECT_EQ(dirs.app_dir(), m.app());
    EXPECT_EQ(dirs.system_data_dir(), m.app() / "data");
    EXPECT_EQ(dirs.portable_user_data_dir(), m.app() / "userdata");
    EXPECT_EQ(dirs.user_data_dir(), m.roaming() / "KaveluneInput");
    EXPECT_EQ(dirs.local_data_dir(), m.local() / "KaveluneInput");
    EXPECT_EQ(dirs.logs_dir(), m.local() / "KaveluneInput" / "logs");
    EXPECT_EQ(dirs.cache_dir(), m.local() / "KaveluneInput" / "cache");
    EXPECT_FALSE(fs::exists(m.roaming() / "KaveluneInput"));  // nothing is created
  }
  m.env["KAVELUNE_VARIANT"] = "dev";
  {
    const DataDirs dirs(m.sources());
    EXPECT_TRUE(dirs.is_dev_variant());
    EXPECT_EQ(dirs.user_data_dir(), m.roaming() / "KaveluneInputDev");
    EXPECT_EQ(dirs.logs_dir(), m.local() / "KaveluneInputDev" / "logs");
  }
  m.has_exe = m.has_roaming = m.has_local = false;
  // With no source able to answer, each folder is absent, and logs and cache follow the missing
  // local root instead of becoming relative paths.
  const DataDirs none(m.sources());
  EXPECT_EQ(none.app_dir(), std::nullopt);
  EXPECT_EQ(none.system_data_dir(), std::nullopt);
  EXPECT_EQ(none.user_data_dir(), std::nullopt);
  EXPECT_EQ(none.logs_dir(), std::nullopt);
  EXPECT_EQ(none.cache_dir(), std::nullopt);
  EXPECT_EQ(none.resolve_dir_variable("APP_DIR"), std::nullopt);
}

TEST(DataDirs, FactsAreFixedAtFirstUse) {
  Machine m;
  std::atomic<int> reads{0};
  DataDirSources sources = m.sources();
  sources.env = [&](std::string_view name) -> Result<std::optional<std::string>> {
    // Only reads of the variant variable are counted; reads of others would not disturb the check.
    if (name == "KAVELUNE_VARIANT") ++reads;
    return std::optional<std::string>("dev");
  };
  const DataDirs dirs(std::move(sources));
  std::vector<std::jthread> threads;
  std::atomic<int> dev{0};
  for (int i = 0; i < 8; ++i) {
    // Eight threads race for the first answer, so a missing once flag would show up as more than
    // one read.
    threads.emplace_back([&] { dev += dirs.is_dev_variant() ? 1 : 0; });
  }
  // Destroying a `jthread` joins it, so both counters are final before they are checked.
  threads.clear();
  EXPECT_EQ(reads.load(), 1);
  EXPECT_EQ(dev.load(), 8);
  // A marker made after the first answer changes nothing until the next start.
  EXPECT_FALSE(dirs.is_portable_mode());
  // The program folder gains a valid marker, yet the object keeps the answer it has already given.
  kavelune::testing::write_text(m.app() / "portable_mode", "");
  EXPECT_FALSE(dirs.is_portable_mode());
}

TEST(DataDirs, PortableModeKeepsEverythingBesideTheProgram) {
  Machine m;
  fs::create_directories(m.app() / "portable_mode");  // a folder is not a marker
  // A temporary object, so that its stored answer does not carry over to the one built after the
  // real marker is written.
  EXPECT_FALSE(DataDirs(m.sources()).is_portable_mode());

  kavelune::testing::write_text(m.app() / "kavelune_portable_mode", "");
  // A valid datadir.conf has no effect in portable mode.
  const fs::path custom = m.tmp.path() / "custom";
  // The file is usable on its own, so only portable mode can be the reason for the missing custom
  // folder below.
  kavelune::testing::write_text(m.tmp.path() / "datadir.conf", text_of(custom));
  m.env["KAVELUNE_DATADIR_CONF"] = text_of(m.tmp.path() / "datadir.conf");
  const DataDirs dirs(m.sources());
  EXPECT_TRUE(dirs.is_portable_mode());
  EXPECT_EQ(dirs.custom_data_dir(), std::nullopt);
  EXPECT_EQ(dirs.user_data_dir(), m.app() / "userdata");
  // User and local data share one folder in portable mode, so the logs end up under it as well.
  EXPECT_EQ(dirs.local_data_dir(), m.app() / "userdata");
  EXPECT_EQ(dirs.logs_dir(), m.app() / "userdata" / "logs");
  // Portable mode returns before datadir.conf is read, so the folder it names is never created.
  EXPECT_FALSE(fs::exists(custom));
  // The portable folder does not exist at this point: the status reports where it is without
  // checking for it.
  EXPECT_EQ(dirs.data_dir_status(), (DataDirStatus{.kind = DataDirStatus::Kind::Portable, .dir = m.app() / "userdata"}));
}

// Pure text cases; none of the folders has to exist.
TEST(ParseDatadirConf, AcceptsOnlyAbsoluteFoldersBelowARoot) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> want;
  };
#ifdef _WIN32
  const std::optional<std::string_view> profile = "C:\\Users\\kv";
  // "D:data" depends on the drive's current folder and "\data" on the current drive, so neither is
  // absolute. "D:\.\" loses its dot and leaves one component, which is all root. In
  // "\\server\share\" and "\\?\D:\" both components belong to the root, so nothing is left below
  // it.
  const std::initializer_list<Case> cases = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF  D:\\输入法数据  \r\n", "D:\\输入法数据"},
      {"\\\\server\\share\\kv", "\\\\server\\share\\kv"},
      {"C:\\Users\\kv\\Data", "C:\\Users\\kv\\Data"},
      {"", std::nullopt},
      {" \t\r\n", std::nullopt},
      {"data", std::nullopt},
      {"D:data", std::nullopt},
      {"\\data", std::nullopt},
      {"/data", std::nullopt},
      {"D:\\kv\\..\\Windows", std::nullopt},
      {"D:\\", std::nullopt},
      {"d:/", std::nullopt},
      {"D:\\.\\", std::nullopt},
      {"\\\\server\\share\\", std::nullopt},
      {"\\\\?\\D:\\", std::nullopt},
      {"C:\\Users\\kv", std::nullopt},
      {"c:/users/KV/", std::nullopt},  // the profile, written another way
  };
#else
  const std::optional<std::string_view> profile = "/home/kv";
  // "//./" has no components at all and so is the root itself. "D:\data" does not start with a
  // slash here. "/home//kv/" breaks down into the same two components as the profile, while
  // "/home/kv/data" has one more and passes.
  const std::initializer_list<Case> cases = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF  /srv/输入法数据  \r\n", "/srv/输入法数据"},
      {"/home/kv/data", "/home/kv/data"},
      {"", std::nullopt},
      {" \t\r\n", std::nullopt},
      {"data", std::nullopt},
      {"D:\\data", std::nullopt},
      {"/srv/kv/../etc", std::nullopt},
      {"/", std::nullopt},
      {"//./", std::nullopt},
      {"/home/kv", std::nullopt},
      {"/home//kv/", std::nullopt},
  };
#endif
  for (const Case& c : cases) {
    const std::optional<fs::path> got = parse_datadir_conf(c.text, profile);
    if (c.want) {
      EXPECT_EQ(got, path_from_utf8(*c.want)) << c.text;
    } else {
      EXPECT_EQ(got, std::nullopt) << c.text;
    }
  }
}

TEST(DataDirs, CustomFolderFromDatadirConf) {
  Machine m;
  LogCapture log;
  const fs::path conf_dir = m.local() / "KaveluneInput";
  fs::create_directories(conf_dir);
  // Two missing levels with a non-ASCII name, so creation has to make the parent too and the text
  // has to survive the conversion both ways.
  const fs::path custom = m.tmp.path() / "自定义" / "data";
  // Goes to the default place, as the variable for another conf file is not set. The mark, the
  // blanks and the line end must all be stripped.
  kavelune::testing::write_text(conf_dir / "datadir.conf", "\xEF\xBB\xBF  " + text_of(custom) + "  \n");
  const DataDirs dirs(m.sources());
  EXPECT_EQ(dirs.user_data_dir(), custom);
  EXPECT_TRUE(fs::is_directory(custom));
  EXPECT_EQ(dirs.local_data_dir(), m.local() / "KaveluneInput");  // only the user data moves
  EXPECT_EQ(dirs.data_dir_status(), (DataDirStatus{.kind = DataDirStatus::Kind::CustomDir, .dir = custom}));
  const std::vector<std::string> lines = log.lines();
  // Several questions were asked above, but the custom folder is read only once and so logs only
  // once.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("使用自定义用户数据目录: " + text_of(custom)));
}

TEST(DataDirs, UnusableDatadirConfFallsBackToRoaming) {
  struct Case {
    std::string name;
    std::string text;  // written to the file named by KAVELUNE_DATADIR_CONF; empty name: no file
    std::string_view logged;
  };
  // Supplies absolute paths in the form of the current platform. The folders named in the cases
  // need not exist, because the text is refused before anything is created.
  Machine probe;
  std::string profile_text = text_of(probe.tmp.path() / "profile");
  // An empty third column means that no log line is expected: an absent file and one that is not
  // UTF-8 are passed over in silence, the others warn.
  for (const Case& c : std::vector<Case>{
           {"absent", "", ""},
           {"relative", "some/folder", "datadir.conf 内容非法，回落默认用户数据目录: "},
           {"dotdot", text_of(probe.tmp.path() / "a" / ".." / "b"), "datadir.conf 内容非法"},
           {"blank", " \r\n\t", "datadir.conf 内容非法"},
           {"profile", profile_text, "datadir.conf 内容非法"},
           {"not utf-8", text_of(probe.tmp.path()) + "\xFF", ""},
       }) {
    Machine m;
    LogCapture log;
    const fs::path conf = m.tmp.path() / "datadir.conf";
    if (c.name != "absent") kavelune::testing::write_text(conf, c.text);
    // Set in every case, including the one without a file, so the default place under the local
    // root is never looked at.
    m.env["KAVELUNE_DATADIR_CONF"] = text_of(conf);
#ifdef _WIN32
    m.env["USERPROFILE"] = profile_text;
#else
    m.env["HOME"] = profile_text;
#endif
    const DataDirs dirs(m.sources());
    EXPECT_EQ(dirs.user_data_dir(), m.roaming() / "KaveluneInput") << c.name;
    const std::vector<std::string> lines = log.lines();
    if (c.logged.empty()) {
      EXPECT_THAT(lines, IsEmpty()) << c.name;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_THAT(lines[0], HasSubstr(c.logged)) << c.name;
      // The warning names the conf file to correct, not the text that was refused.
      EXPECT_THAT(lines[0], HasSubstr(text_of(conf))) << c.name;
    }
  }
}

TEST(DataDirs, CustomFolderThatCannotBeCreatedFallsBack) {
  Machine m;
  LogCapture log;
  // A regular file stands where the parent folder would have to be, so the text is accepted but
  // creating the folder fails.
  kavelune::testing::write_text(m.tmp.path() / "blocker", "a file, not a folder");
  const fs::path custom = m.tmp.path() / "blocker" / "data";
  kavelune::testing::write_text(m.tmp.path() / "datadir.conf", text_of(custom));
  m.env["KAVELUNE_DATADIR_CONF"] = text_of(m.tmp.path() / "datadir.conf");
  const DataDirs dirs(m.sources());
  EXPECT_EQ(dirs.custom_data_dir(), std::nullopt);
  EXPECT_EQ(dirs.user_data_dir(), m.roaming() / "KaveluneInput");
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // The system's own error text stands between the brackets and differs by platform, so only the
  // parts around it are compared.
  EXPECT_THAT(lines[0], HasSubstr("自定义用户数据目录不可用（"));
  EXPECT_THAT(lines[0], HasSubstr("），回落默认: " + text_of(custom)));
}

TEST(DataDirs, DirectoryVariables) {
  Machine m;
  const DataDirs dirs(m.sources());
  EXPECT_EQ(dirs.resolve_dir_variable("APP_DIR"), text_of(m.app()));
  EXPECT_EQ(dirs.resolve_dir_variable("USER_DATA"), text_of(m.roaming() / "KaveluneInput"));
  EXPECT_EQ(dirs.resolve_dir_variable("LOCAL_DATA"), text_of(m.local() / "KaveluneInput"));
  // Names match exactly: other case, a trailing blank and an empty name all fail, and "HOME" shows
  // that other environment variables are not looked up.
  for (std::string_view other : {"user_data", "Local_Data", "APP_DIR ", "", "HOME"}) {
    EXPECT_EQ(dirs.resolve_dir_variable(other), std::nullopt) << other;
  }
}

TEST(DataDirs, ResourcesPreferTheUserCopy) {
  Machine m;
  const DataDirs dirs(m.sources());
  const fs::path system = m.app() / "data";
  const fs::path user = m.roaming() / "KaveluneInput";
  fs::create_directories(system / "schemas");
  fs::create_directories(user / "schemas");
  // Each file stands for one situation: only in the system folder, in both, or only in the user
  // folder.
  kavelune::testing::write_text(system / "system.phrases.toml", "");
  kavelune::testing::write_text(system / "schemas" / "common_chars.txt", "");
  kavelune::testing::write_text(user / "schemas" / "common_chars.txt", "");
  kavelune::testing::write_text(user / "only_user.txt", "");
  fs::create_directories(user / "folder.txt");  // a folder never counts as the file

  LogCapture log;
  // Both copies exist, so the user's wins, and the line is written at info level because a system
  // file is hidden.
  EXPECT_EQ(dirs.resolve_resource_path(system, "schemas", "common_chars.txt", "resource"),
            user / "schemas" / "common_chars.txt");
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(" INFO "));
  EXPECT_THAT(lines[0], HasSubstr("用户覆盖生效[resource]: common_chars.txt → " +
                                  text_of(user / "schemas" / "common_chars.txt")));

  EXPECT_EQ(dirs.resolve_resource_path(system, std::nullopt, "system.phrases.toml", "data"),
            system / "system.phrases.toml");
  // The capture keeps every line so far, so a count that is still 1 means that the lookup above
  // wrote nothing.
  EXPECT_EQ(log.lines().size(), 1u);  // no line for the system file

  // Nothing is overridden here, so the choice is logged at debug level only.
  EXPECT_EQ(dirs.resolve_resource_path(system, std::nullopt, "only_user.txt", "data"), user / "only_user.txt");
  lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], HasSubstr("DEBUG"));
  EXPECT_THAT(lines[1], HasSubstr("用户目录资源[data]: only_user.txt → "));

  EXPECT_EQ(dirs.resolve_resource_path(system, std::nullopt, "", "data"), std::nullopt);
  EXPECT_EQ(dirs.resolve_resource_path(system, std::nullopt, "missing.txt", "data"), std::nullopt);
  EXPECT_EQ(dirs.resolve_resource_path(system, std::nullopt, "folder.txt", "data"), std::nullopt);
  // This file exists only in the system folder, so without a system base there is nothing to find.
  EXPECT_EQ(dirs.resolve_resource_path(std::nullopt, std::nullopt, "system.phrases.toml", "data"), std::nullopt);
}

TEST(DataDirs, StatusOfTheRoamingFolder) {
  using Kind = DataDirStatus::Kind;
  Machine m;
  const fs::path dir = m.roaming() / "KaveluneInput";
  // One object serves all the steps, because the status looks at the disk each time; only portable
  // mode, the variant and the custom folder are fixed.
  const DataDirs dirs(m.sources());
  // A first run: nothing there yet, and no marker.
  EXPECT_EQ(dirs.data_dir_status(), (DataDirStatus{.kind = Kind::Ready, .dir = dir}));
  fs::create_directories(m.local() / "KaveluneInput" / "user_config.seen");  // any kind of entry
  // The marker exists without a config.toml, so the configuration is expected but not there yet,
  // and the service is not ready.
  EXPECT_EQ(dirs.data_dir_status(), (DataDirStatus{.kind = Kind::ConfigPending, .dir = dir}));
  EXPECT_FALSE(dirs.data_dir_status().is_ready());
  fs::create_directories(dir);
  kavelune::testing::write_text(dir / "config.toml", "");
  // The marker is still in place, but an existing config.toml settles the matter before the marker
  // is looked at.
  EXPECT_EQ(dirs.data_dir_status(),
            (DataDirStatus{.kind = Kind::Ready, .dir = dir, .dir_exists = true, .file_exists = true}));
  EXPECT_TRUE(dirs.data_dir_status().is_ready());

  // Config file and product folder go together with the root; the status then names the root,
  // since that is what is missing.
  fs::remove_all(m.roaming());
  EXPECT_EQ(dirs.data_dir_status(), (DataDirStatus{.kind = Kind::RoamingMissing, .dir = m.roaming()}));
  // Seen by the existing object, because its callback reads the flag on each call.
  m.has_roaming = false;
  EXPECT_EQ(dirs.data_dir_status(), (DataDirStatus{.kind = Kind::RoamingUnavailable}));
}

TEST(DataDirStatus, PrintsInDebugForm) {
  using Kind = DataDirStatus::Kind;
  // The path is C:\数据\"q": its backslashes and quotes must come out escaped, while the non-ASCII
  // characters stay readable.
  const fs::path dir = path_from_utf8("C:\\数据\\\"q\"");
  EXPECT_EQ(format_data_dir_status({.kind = Kind::RoamingUnavailable}), "RoamingUnavailable");
  EXPECT_EQ(format_data_dir_status({.kind = Kind::Portable, .dir = dir}), "Portable(\"C:\\\\数据\\\\\\\"q\\\"\")");
  EXPECT_EQ(format_data_dir_status({.kind = Kind::ConfigPending, .dir = "/r"}), "ConfigPending { dir: \"/r\" }");
  // `file_exists` is left at its default, so the output shows that both flags are printed even
  // when false.
  const DataDirStatus ready{.kind = Kind::Ready, .dir = "/r/KaveluneInput", .dir_exists = true};
  EXPECT_EQ(format_data_dir_status(ready), "Ready { dir: \"/r/KaveluneInput\", dir_exists: true, file_exists: false }");
  EXPECT_EQ(format_data_dir_status(ready, true),
            "Ready {\n    dir: \"/r/KaveluneInput\",\n    dir_exists: true,\n    file_exists: false,\n}");
  EXPECT_EQ(format_data_dir_status({.kind = Kind::CustomDir, .dir = "/c"}, true), "CustomDir(\n    \"/c\",\n)");
}

// The local data folder kept elsewhere through a link: the start-up resolves it once and says
// so, and the folders built on it (logs, cache) are worked from where it points.
TEST(DataDirs, ARootThatIsALinkIsResolvedOnceAndLogged) {
  Machine m;
  const DataDirs dirs(m.sources());
  // The name the folder is expected under, worked out before the link is made there.
  const fs::path written = m.local() / (dirs.is_dev_variant() ? "KaveluneInputDev" : "KaveluneInput");
  const fs::path elsewhere = m.tmp.path() / "elsewhere";
  // Only logs exists at the target; the cache path below must be right all the same, without the
  // folder being there.
  fs::create_directories(elsewhere / "logs");
  ASSERT_EQ(platform::create_host_link(elsewhere, written), 0u);
  // The expected path is resolved too, since the temporary folder may itself lie behind a link on
  // some systems.
  const fs::path resolved = platform::resolve_path(elsewhere).value();

  LogCapture log;
  // Stands in for the service start, after which the folder questions answer with the link's
  // target.
  resolve_data_roots(dirs);
  EXPECT_TRUE(log.has(fmt::format("数据目录是链接，按其指向使用: {} → {}", text_of(written), text_of(resolved))));
  EXPECT_EQ(dirs.local_data_dir(), resolved);
  EXPECT_EQ(dirs.logs_dir(), resolved / "logs");
  EXPECT_EQ(dirs.cache_dir(), resolved / "cache");
  (void)platform::remove_host_link(written);
}

}  // namespace
}  // namespace kavelune::config
