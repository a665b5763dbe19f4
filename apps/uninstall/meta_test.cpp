/*
 * Checks how meta picks its folders and texts and how init_from fills the store, on a FakeMachine
 * whose environment, registry and program path the tests set. The folder tests change one source
 * at a time and look at which one wins. The last test writes small program files with and without
 * an archive and reads them back.
 */
#include "apps/uninstall/meta.h"

#include <gtest/gtest.h>

#include "apps/uninstall/archive/writer.h"
#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

using platform::RegistryRoot;
using testing::FakeMachine;

TEST(InstallDir, TakesTheEntryThenTheDefault) {
  FakeMachine m;
  // The key holds the display name from the manifest, so the machine has to exist before this is
  // asked.
  const std::string entry = meta::uninstall_key_path();
  // No entry, the program's folder holds neither name: the default.
  EXPECT_EQ(meta::install_dir(), path_from_utf8(m.env["ProgramFiles"]) / "Kv");
  // The variable stays unset from here on, so each later default is the built-in C:\Program Files.
  m.env.erase("ProgramFiles");
  EXPECT_EQ(meta::install_dir(), path_from_utf8("C:\\Program Files") / "Kv");
  // The folder of the running program is no installation for holding both programs.
  m.exe = m.root() / "copy" / "uninstall.exe";
  FakeMachine::write(m.root() / "copy" / "kv.exe");
  FakeMachine::write(m.exe);
  EXPECT_EQ(meta::install_dir(), path_from_utf8("C:\\Program Files") / "Kv");
  // A blank InstallLocation falls through; an expandable one is taken literally.
  m.set_string(RegistryRoot::LocalMachine, entry, "InstallLocation", "   ");
  // Three blanks are trimmed to nothing, so the entry counts as naming no folder.
  EXPECT_EQ(meta::install_dir(), path_from_utf8("C:\\Program Files") / "Kv");
  m.registry.set_value(RegistryRoot::LocalMachine, entry, "InstallLocation",
                       {platform::kRegExpandSz, platform::registry_string_bytes("%ProgramFiles%\\X")});
  // The percent signs are still there: the value's expandable type does not make install_dir put
  // in the variable's text.
  EXPECT_EQ(meta::install_dir(), path_from_utf8("%ProgramFiles%\\X"));
}

TEST(DataDir, ReadsTheDataDirectoryFileOnlyWithADatadirSection) {
  struct Case {
    std::string_view section;
    // nullopt means that no file is written, an empty string that an empty file is.
    std::optional<std::string> conf;  // written as the file's bytes
    std::string want;                 // "" for the roaming default
  };
  // The first row writes a usable file but has no [datadir], so the file is not asked. In the
  // byte-order mark row the literal is split because D is a hex digit and would otherwise be read
  // as part of the \xBF escape.
  for (const Case& c : std::vector<Case>{
           {"", std::string("D:\\Data\\X"), ""},
           {"[datadir]\n", std::string("  D:\\Data\\X \r\n"), "D:\\Data\\X"},
           {"[datadir]\n", std::string("\xEF\xBB\xBF" "D:\\Data\\Y\n"), "D:\\Data\\Y"},
           {"[datadir]\n", std::string(""), ""},
           {"[datadir]\n", std::string("\xff\xfe"), ""},
           {"[datadir]\n", std::nullopt, ""},
       }) {
    // The section is part of the manifest, which the store takes only once, so each row sets up a
    // machine of its own.
    FakeMachine m(std::string(FakeMachine::kMinimalManifest) + std::string(c.section));
    if (c.conf) FakeMachine::write(path_from_utf8(m.env["LOCALAPPDATA"]) / "Kv" / "datadir.conf", *c.conf);
    const std::filesystem::path want = c.want.empty() ? path_from_utf8(m.env["APPDATA"]) / "Kv" : path_from_utf8(c.want);
    EXPECT_EQ(meta::data_dir(), want) << c.section << (c.conf ? *c.conf : "(none)");
  }
}

TEST(MetaAccessors, FallBackToTheBuiltInTexts) {
  FakeMachine m(std::string(FakeMachine::kMinimalManifest) +
                "[strings]\nuser_data_label = \"  \"\n[localdata]\nstate_files = [\"a.db\", \"b\"]\n");
  // The label is present but blank, which counts the same as leaving it out.
  EXPECT_EQ(meta::user_data_label(), "删除用户配置数据");
  EXPECT_EQ(meta::state_files_hint(), "%LOCALAPPDATA%\\Kv 下的 a.db、b");
}

TEST(MetaInit, ReadsTheArchiveOfAFileAndWrapsItsErrors) {
  FakeMachine m("");
  archive::ArchiveContents contents;
  contents.manifest = std::string(FakeMachine::kMinimalManifest);
  contents.logo = "LOGO";
  const std::filesystem::path good = m.root() / "good.exe";
  FakeMachine::write(good, archive::append_archive(archive::minimal_pe_image(), contents));
  ASSERT_TRUE(meta::init_from(good));
  EXPECT_EQ(meta::app_id(), "Kv");
  EXPECT_EQ(meta::logo_bytes(), "LOGO");

  // Without this the manifest of good.exe would stay in the store and has_manifest at the end
  // would be true.
  meta::reset_for_test();
  // The logo is still in the archive, so this shows that a missing manifest alone is enough for
  // refusal.
  contents.manifest.clear();
  FakeMachine::write(m.root() / "empty.exe", archive::append_archive(archive::minimal_pe_image(), contents));
  EXPECT_EQ(meta::init_from(m.root() / "empty.exe").error().message, "自身归档头部不含运行期清单");
  FakeMachine::write(m.root() / "plain.exe", archive::minimal_pe_image());
  // With no archive appended, the reader's own error follows the prefix that init_from adds.
  EXPECT_EQ(meta::init_from(m.root() / "plain.exe").error().message, "无法打开自身归档: Invalid footer magic");
  // Neither failed call has put a manifest in the store.
  EXPECT_FALSE(meta::has_manifest());
}

}  // namespace
}  // namespace kavelune::uninstall
