// The direct-switch entries over a registry held in memory.
#include "kavelune/coordinator/resources/direct_switch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kavelune/base/log_capture.h"
#include "kavelune/platform/program_run.h"
#include "kavelune/platform/registry.h"

namespace kavelune::coordinator::resources {
namespace {

using kavelune::testing::LogCapture;

using platform::RegistryRoot;

constexpr std::string_view kOtherImeClsid = "{11111111-2222-3333-4444-555555555555}";

struct SwitchRegistry {
  platform::MemoryRegistry registry;

  // GCC 12 reports appending to the temporary string below as a write past the end of the string
  // object (-Warray-bounds inside char_traits::copy); the append has made room in its buffer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
  std::string key(std::string_view slot) const { return std::string(kDirectSwitchKey) + "\\" + std::string(slot); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  void entry(std::string_view slot, std::string_view name, std::string_view text) {
    registry.create_key(RegistryRoot::CurrentUser, key(slot));
    registry.set_value(RegistryRoot::CurrentUser, key(slot), name, {platform::kRegSz, platform::registry_string_bytes(text)});
  }
  std::vector<std::string> slots() {
    return registry.subkeys(RegistryRoot::CurrentUser, kDirectSwitchKey).value_or(std::vector<std::string>{});
  }
  std::string text(std::string_view slot, std::string_view name) {
    auto data = registry.query_value(RegistryRoot::CurrentUser, key(slot), name);
    return data ? platform::registry_bytes_text(data->bytes) : "(missing)";
  }
};

TEST(DirectSwitchHotkeys, WritesOneEntryOfTextValues) {
  SwitchRegistry r;
  LogCapture log;
  sync_direct_switch_hotkeys(r.registry, " ctrl+shift+space ", false);
  const auto lines = log.lines();
  const auto created = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("DirectSwitchHotkeys 注册表键此前不存在（已新建）") != std::string::npos;
  });
  ASSERT_NE(created, lines.end());
  EXPECT_NE(created->find(" INFO"), std::string::npos) << *created << ": a fresh system's first start warns of nothing";
  EXPECT_TRUE(log.has("DirectSwitchHotkeys: activate_ime=ctrl+shift+space 已注册（slot=00001000 modifiers=0000c006 "
                      "vk=00000020）"));
  ASSERT_EQ(r.slots(), std::vector<std::string>{"00001000"});
  const std::pair<std::string_view, std::string_view> want[] = {
      {"CLSID", "{99C2EE30-5C57-45A2-9C63-FB54B34FD90A}"},
      {"Profile", "{99C2EE31-5C57-45A2-9C63-FB54B34FD90A}"},
      {"PreservedKeyId", "{99C2EE35-5C57-45A2-9C63-FB54B34FD90A}"},
      {"LangId", "00000804"},
      {"Modifiers", "0000c006"},
      {"VirtualKey", "00000020"},
  };
  for (const auto& [name, text] : want) {
    const auto data = r.registry.query_value(RegistryRoot::CurrentUser, r.key("00001000"), name);
    ASSERT_TRUE(data) << name;
    EXPECT_EQ(data->type, platform::kRegSz) << name;
    EXPECT_EQ(data->bytes, platform::registry_string_bytes(text)) << name << ": stored with its NUL";
  }
  // Alt and the Windows key map to the system's own bits.
  sync_direct_switch_hotkeys(r.registry, "alt+win+f1", false);
  EXPECT_EQ(r.slots(), std::vector<std::string>{"00001000"});
  EXPECT_EQ(r.text("00001000", "Modifiers"), std::string("0000c009\0", 9));
}

TEST(DirectSwitchHotkeys, CleansOwnEntriesAndTakesTheFirstFreeSlot) {
  struct Case {
    std::string_view activate;
    bool dev;
    std::vector<std::string> want;  // the subkeys after the sync, sorted
    std::string_view written;       // the slot of the new entry, or none
  };
  for (const Case& c : std::initializer_list<Case>{
           // Ours go (matched by any one identifier, in any case); foreign slots stay taken, a
           // name that is not hexadecimal takes none.
           {"ctrl+i", false, {"00001000", "00001001", "00001002", "00001006", "00001007", "0000100A", "zz"}, "00001002"},
           {"NONE", false, {"00001000", "00001001", "00001006", "00001007", "0000100A", "zz"}, ""},
           {"  ", false, {"00001000", "00001001", "00001006", "00001007", "0000100A", "zz"}, ""},
           {"ctrl+nothing", false, {"00001000", "00001001", "00001006", "00001007", "0000100A", "zz"}, ""},
           // The development variant removes only its own; the regular build's entries stay.
           {"", true, {"00001000", "00001001", "00001003", "00001004", "00001005", "00001007", "0000100A", "zz"}, ""},
           {"ctrl+i", true,
            {"00001000", "00001001", "00001002", "00001003", "00001004", "00001005", "00001007", "0000100A", "zz"},
            "00001002"},
       }) {
    SwitchRegistry r;
    r.entry("00001000", "CLSID", kOtherImeClsid);
    r.entry("00001001", "CLSID", kOtherImeClsid);
    r.entry("zz", "CLSID", kOtherImeClsid);
    r.entry("0000100A", "Profile", "not an id");
    r.entry("00001003", "CLSID", "{99c2ee30-5c57-45a2-9c63-fb54b34fd90a}");
    r.entry("00001004", "Profile", "{99C2EE31-5C57-45A2-9C63-FB54B34FD90A}");
    r.entry("00001005", "PreservedKeyId", "{99C2EE35-5C57-45A2-9C63-FB54B34FD90A}");
    r.entry("00001006", "PreservedKeyId", "{99c2deb5-5C57-45A2-9C63-FB54B34FD90A}");
    r.entry("00001007", "CLSID", "{99C2EE30-5C57-45A2-9C63-FB54B34FD90A} ");  // 39 characters
    LogCapture log;
    sync_direct_switch_hotkeys(r.registry, c.activate, c.dev);
    auto slots = r.slots();
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, c.want) << c.activate << " dev=" << c.dev;
    if (c.written.empty()) {
      EXPECT_TRUE(log.has("DirectSwitchHotkeys: activate_ime 未配置，已仅清理本输入法旧条目")) << c.activate;
    } else {
      const std::string_view clsid = direct_switch_ids(c.dev).clsid;
      EXPECT_EQ(r.text(c.written, "CLSID"), std::string(clsid) + '\0') << c.activate;
    }
    if (c.activate == "ctrl+nothing") { EXPECT_TRUE(log.has("activate_ime 热键 ctrl+nothing 解析失败，仅清理注册表旧条目")); }
  }
}

TEST(DirectSwitchHotkeys, AnEarlierOwnEntryIsReplacedInItsSlot) {
  SwitchRegistry r;
  sync_direct_switch_hotkeys(r.registry, "ctrl+i", false);
  sync_direct_switch_hotkeys(r.registry, "ctrl+j", false);
  EXPECT_EQ(r.slots(), std::vector<std::string>{"00001000"});
  EXPECT_EQ(r.text("00001000", "VirtualKey"), std::string("0000004a\0", 9));
}

// The memory registry with one value name whose writes are refused.
struct RefusingRegistry final : platform::Registry {
  platform::MemoryRegistry& inner;
  std::string_view refused;
  RefusingRegistry(platform::MemoryRegistry& r, std::string_view name) : inner(r), refused(name) {}
  uint32_t open_key(RegistryRoot root, std::string_view path, bool w) override { return inner.open_key(root, path, w); }
  uint32_t create_key(RegistryRoot root, std::string_view path) override { return inner.create_key(root, path); }
  std::expected<platform::RegistryData, uint32_t> query_value(RegistryRoot root, std::string_view path,
                                                              std::string_view name) override {
    return inner.query_value(root, path, name);
  }
  uint32_t set_value(RegistryRoot root, std::string_view path, std::string_view name,
                     const platform::RegistryData& data) override {
    return name == refused ? platform::kErrorAccessDenied : inner.set_value(root, path, name, data);
  }
  uint32_t delete_value(RegistryRoot root, std::string_view path, std::string_view name) override {
    return inner.delete_value(root, path, name);
  }
  uint32_t delete_tree(RegistryRoot root, std::string_view path) override { return inner.delete_tree(root, path); }
  std::expected<std::vector<std::string>, uint32_t> subkeys(RegistryRoot root, std::string_view path) override {
    return inner.subkeys(root, path);
  }
};

TEST(DirectSwitchHotkeys, FailuresAreLoggedAndLeaveNoHalfEntry) {
  {
    // A value that cannot be written after the CLSID was: the entry started is removed again.
    SwitchRegistry r;
    RefusingRegistry refusing(r.registry, "LangId");
    LogCapture log;
    sync_direct_switch_hotkeys(refusing, "ctrl+i", false);
    EXPECT_TRUE(log.has("DirectSwitchHotkeys 同步失败: ")) << "the refused write";
    EXPECT_FALSE(log.has("已注册"));
    EXPECT_TRUE(r.slots().empty());
  }
  {
    // An own entry that cannot be deleted stays; the others are still processed.
    SwitchRegistry r;
    r.entry("00001000", "CLSID", "{99C2EE30-5C57-45A2-9C63-FB54B34FD90A}");
    r.entry("00001001", "CLSID", "{99C2EE30-5C57-45A2-9C63-FB54B34FD90A}");
    r.registry.deny_writes(RegistryRoot::CurrentUser, r.key("00001000"));
    LogCapture log;
    sync_direct_switch_hotkeys(r.registry, "", false);
    EXPECT_TRUE(log.has("DirectSwitchHotkeys: 清理旧条目 00001000 失败: "));
    EXPECT_EQ(r.slots(), std::vector<std::string>{"00001000"});
  }
#ifndef _WIN32
  {
    // No registry at all.
    LogCapture log;
    sync_direct_switch_hotkeys(platform::system_registry(), "ctrl+i", false);
    EXPECT_TRUE(log.has("DirectSwitchHotkeys 同步失败: "));
  }
#endif
}

#ifdef _WIN32
// The system's own registry tool sees the entry as written, then sees it gone.
TEST(DirectSwitchHotkeys, TheSystemsRegistryShowsTheEntry) {
  const auto cmd = platform::system_program("cmd");
  ASSERT_TRUE(cmd) << cmd.error().message;
  const auto query = [&] {
    auto run = platform::run_program(*cmd, {"/c", "reg query HKCU\\Software\\Microsoft\\CTF\\DirectSwitchHotkeys /s"},
                                     std::chrono::seconds(30));
    return run ? run->standard_output : std::string("(reg did not run)");
  };
  sync_direct_switch_hotkeys(platform::system_registry(), "ctrl+shift+space", false);
  const std::string shown = query();
  sync_direct_switch_hotkeys(platform::system_registry(), "none", false);
  for (std::string_view want : {"{99C2EE30-5C57-45A2-9C63-FB54B34FD90A}", "00000804", "0000c006", "00000020", "REG_SZ"}) {
    EXPECT_NE(shown.find(want), std::string::npos) << want << " in:\n" << shown;
  }
  // Shown whole when it fails: a cold run under Wine once still listed the entry after the clean-up.
  const std::string after = query();
  EXPECT_EQ(after.find("{99C2EE30-5C57-45A2-9C63-FB54B34FD90A}"), std::string::npos) << after;
}
#endif

}  // namespace
}  // namespace kavelune::coordinator::resources
