#include "apps/uninstall/receipt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

using ::testing::HasSubstr;
using platform::RegistryRoot;
using testing::FakeMachine;

std::string corrupt_reason(const ReceiptLoad& load) {
  const auto* corrupt = std::get_if<ReceiptCorrupt>(&load);
  return corrupt ? corrupt->reason : std::string("not corrupt");
}

TEST(ParseReceipt, ReadsEveryKindInStoredOrder) {
  const ReceiptLoad load = parse_receipt(R"toml(
stamp = 5
[[entries]]
action = "com_registered"
dll = 'C:\P\x.dll'
wow64 = true
[[entries]]
action = "uninstall_info_written"
key = 'k'
extra = 1
[[entries]]
action = "font_installed"
file = "f.ttf"
display_name = "F (TrueType)"
)toml");
  const auto* receipt = std::get_if<Receipt>(&load);
  ASSERT_TRUE(receipt) << corrupt_reason(load);
  ASSERT_EQ(receipt->entries.size(), 3u);
  EXPECT_TRUE(std::get<ComRegistered>(receipt->entries[0]).wow64);
  EXPECT_EQ(std::get<UninstallInfoWritten>(receipt->entries[1]).key, "k");
  EXPECT_EQ(label(receipt->entries[2]), "卸载字体 f.ttf");
  EXPECT_TRUE(std::get<Receipt>(parse_receipt("")).entries.empty());
  // The array form: the action first, then the kind's fields in order.
  const ReceiptLoad array_form = parse_receipt("entries = [[\"auto_start_set\", \"Kv\"]]");
  ASSERT_TRUE(std::holds_alternative<Receipt>(array_form)) << corrupt_reason(array_form);
}

TEST(ParseReceipt, OneViolationRejectsTheWholeReceipt) {
  struct Case {
    std::string text;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"[entries]\nx = 1\n", "invalid type: map, expected a sequence"},
           {"entries = [1]\n", "invalid type: integer `1`, expected internally tagged enum ReceiptEntry"},
           {"[[entries]]\npath = 'p'\n", "missing field `action`"},
           {"[[entries]]\naction = 3\n", "invalid type: integer `3`, expected variant identifier"},
           {"[[entries]]\naction = 'Shortcut_created'\npath = 'p'\n", "unknown variant `Shortcut_created`, expected one of"},
           {"[[entries]]\naction = 'auto_start_set'\nvalue_name = 'a'\n[[entries]]\naction = 'shortcut_created'\n",
            "missing field `path`"},
           {"[[entries]]\naction = 'com_registered'\ndll = 'd'\nwow64 = 'yes'\n",
            "invalid type: string \"yes\", expected a boolean"},
           {"[[entries]]\naction = 'shortcut_created'\npath = 5\n", "invalid type: integer `5`, expected a string"},
           {"[[entries]]\naction = 'a'\naction = 'b'\n", "TOML parse error"},
           {"entries = [['com_registered', 'd']]\n",
            "invalid length 1, expected struct variant ReceiptEntry::ComRegistered with 2 elements"},
       }) {
    const std::string reason = corrupt_reason(parse_receipt(c.text));
    EXPECT_THAT(reason, ::testing::StartsWith("解析回执失败: ")) << c.text;
    EXPECT_THAT(reason, HasSubstr(c.want)) << c.text;
  }
}

TEST(ReceiptPlacement, RefusesEntriesThatPointOutsideTheProduct) {
  FakeMachine m;
  const std::filesystem::path install = m.root() / "Program Files" / "Kv";
  const std::string roaming = m.env["APPDATA"];
  const std::string desktop = m.env["USERPROFILE"] + "/Desktop";
  const std::string programs = roaming + "/Microsoft/Windows/Start Menu/Programs";
  const std::string system32 = m.env["WINDIR"] + "/System32";
  const std::string conf = m.env["LOCALAPPDATA"] + "/Kv/datadir.conf";
  struct Case {
    ReceiptEntry entry;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{
           {ComRegistered{FakeMachine::text(install / "kv_ime.dll"), false}, true},
           {ComRegistered{system32 + "/kv_ime.dll", false}, true},
           {ComRegistered{system32 + "/sub/kv_ime.dll", false}, false},
           {ComRegistered{m.env["WINDIR"] + "/explorer.dll", false}, false},
           {ComRegistered{FakeMachine::text(install / ".." / "Other" / "x.dll"), false}, false},
           {FontInstalled{"kv.ttf", "Kv"}, true},
           {FontInstalled{"..\\..\\System32\\drivers\\etc\\hosts", "Kv"}, false},
           {AutoStartSet{"Kv"}, true},
           {AutoStartSet{"..\\Kv"}, false},
           {UrlProtocolRegistered{"kavelune"}, true},
           {UrlProtocolRegistered{""}, false},
           {UrlProtocolRegistered{"a\\b"}, false},
           {ShortcutCreated{desktop + "/Kv.lnk"}, true},
           {ShortcutCreated{programs + "/Kv/Kv.LNK"}, true},
           {ShortcutCreated{desktop + "/notes.txt"}, false},
           {ShortcutCreated{m.env["USERPROFILE"] + "/Documents/Kv.lnk"}, false},
           {StartMenuFolderCreated{programs + "/Kv"}, true},
           {StartMenuFolderCreated{programs}, false},
           {StartMenuFolderCreated{programs + "/../../.."}, false},
           {UninstallInfoWritten{"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kv Input"}, true},
           {UninstallInfoWritten{""}, false},
           {UninstallInfoWritten{"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"}, false},
           {UninstallInfoWritten{"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\A\\B"}, false},
           {UninstallInfoWritten{"Software\\Microsoft"}, false},
           {DataDirConfWritten{conf}, true},
           {DataDirConfWritten{m.env["LOCALAPPDATA"] + "/Other/datadir.conf"}, false},
       }) {
    const std::optional<std::string> problem = receipt_placement_problem(Receipt{{c.entry}}, install);
    EXPECT_EQ(!problem, c.allowed) << label(c.entry) << " " << problem.value_or("");
    if (problem) {
      EXPECT_THAT(*problem, HasSubstr("第 1 个条目"));
    }
  }
}

TEST(LoadReceipt, IsAbsentWithoutKeyOrValueAndAllowsOnlyItsOwnKeys) {
  FakeMachine m;
  const std::filesystem::path install = m.root() / "Program Files" / "Kv";
  EXPECT_TRUE(std::holds_alternative<ReceiptAbsent>(load_receipt(install)));
  m.registry.create_key(RegistryRoot::LocalMachine, "Software\\Kv");
  EXPECT_TRUE(std::holds_alternative<ReceiptAbsent>(load_receipt(install)));
  m.registry.set_value(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt", {4, "1234"});
  EXPECT_TRUE(std::holds_alternative<ReceiptAbsent>(load_receipt(install)));

  const std::string other = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
  m.registry.create_key(RegistryRoot::LocalMachine, other);
  EXPECT_EQ(delete_owned_tree(RegistryRoot::LocalMachine, other), platform::kErrorAccessDenied);
  m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt",
               "[[entries]]\naction = 'uninstall_info_written'\nkey = '" + other + "'\n");
  ASSERT_TRUE(std::holds_alternative<Receipt>(load_receipt(install)));
  EXPECT_EQ(delete_owned_tree(RegistryRoot::LocalMachine, other), 0u);
  EXPECT_EQ(delete_owned_tree(RegistryRoot::LocalMachine, ""), platform::kErrorAccessDenied);
  EXPECT_EQ(delete_owned_tree(RegistryRoot::LocalMachine, "Software"), platform::kErrorAccessDenied);
}

}  // namespace
}  // namespace kavelune::uninstall
