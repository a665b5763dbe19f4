// The configuration items on the push pipe: their byte layouts, who gets them at registration
// and on a reload, and command-bar settings that reload the running core.
#include "kavelune/coordinator/push_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <fmt/format.h>

#include "kavelune/base/log_capture.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/host_render.h"
#include "kavelune/bridge/push.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/cmdbar/host_services.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/cmdhost/coordinator_hosts.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/core_resources.h"
#include "kavelune/coordinator/resources/hot_reload.h"
#include "kavelune/coordinator/resources/system_sync.h"
#include "kavelune/platform/message_pipe.h"

namespace kavelune::coordinator {
namespace {

using bridge::Bytes;

std::string push_bytes_of(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

ConfigBundle push_bundle_of(const std::function<void(config::Config&)>& edit) {
  config::Config c;
  edit(c);
  return compile_config_bundle(std::move(c), {});
}

TEST(PushConfigValues, ByteLayoutsOfTheItems) {
  const ConfigBundle pairs = push_bundle_of([](config::Config& c) {
    // A pair beyond U+FFFF would arrive as two other characters: it is left out.
    c.input.auto_pair.english_pairs = {"()", "\u201C\u201D", "abc", "\U0001F600)", "<\U0001F600"};
  });
  const ConfigBundle keys = push_bundle_of([](config::Config& c) {
    c.input.auto_pair.jump_out_keys = {"Tab", "  space ", "right_symbol", "f1", "TAB"};
  });
  const ConfigBundle none = push_bundle_of([](config::Config& c) {
    c.input.auto_pair.english = false;
    c.input.auto_pair.english_pairs = {"()"};
    c.input.auto_pair.jump_out_keys = {};
    c.input.auto_pair.state_ttl_secs = 100000;
  });
  const ConfigBundle ttl = push_bundle_of([](config::Config& c) { c.input.auto_pair.state_ttl_secs = 300; });
  struct Case {
    std::string_view what;
    std::string got, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"pairs", en_pairs_value(pairs, true), push_bytes_of({1, 2, 0x28, 0, 0x29, 0, 0x1C, 0x20, 0x1D, 0x20})},
           {"pairs, forbidden here", en_pairs_value(pairs, false), push_bytes_of({0, 2, 0x28, 0, 0x29, 0, 0x1C, 0x20, 0x1D, 0x20})},
           {"pairs off, still listed", en_pairs_value(none, true), push_bytes_of({0, 1, 0x28, 0, 0x29, 0})},
           {"jump-out keys", jump_out_keys_value(keys), push_bytes_of({1, 2, 9, 0, 0x20, 0})},
           {"no jump-out keys", jump_out_keys_value(none), push_bytes_of({0, 0})},
           {"ttl limited", pair_state_ttl_value(none), push_bytes_of({0xFF, 0xFF})},
           {"ttl", pair_state_ttl_value(ttl), push_bytes_of({0x2C, 0x01})},
       }) {
    EXPECT_EQ(c.got, c.want) << c.what;
  }
}

TEST(PushConfigValues, CustomPunctuationSendsTheSmallestCharactersThatFitOneUnit) {
  const ConfigBundle many = push_bundle_of([](config::Config& c) {
    c.input.symbol.english_mode = true;
    c.input.symbol.english_chars = "\U0001F600 ";
    for (char32_t ch = 0x4E00 + 299; ch >= 0x4E00; --ch) c.input.symbol.english_chars += encode_utf8(std::u32string(1, ch));
  });
  const std::string value = custom_en_punct_value(many);
  ASSERT_EQ(value.size(), 1u + 2 * 255);
  EXPECT_EQ(static_cast<uint8_t>(value[0]), 255);
  EXPECT_EQ(value.substr(1, 4), push_bytes_of({0x00, 0x4E, 0x01, 0x4E}));
  EXPECT_EQ(value.substr(value.size() - 2), push_bytes_of({0xFE, 0x4E}));  // U+4E00 + 254

  const ConfigBundle mapped = push_bundle_of([](config::Config& c) {
    c.input.punct.custom_enabled = true;
    c.input.punct.custom_mappings = {{"\"1", {"a", "b", "c", "d"}}, {"\U0001F600", {"a", "b", "c", "d"}},
                                     {",", {"a", "b", "c", ""}}, {";", {"a", "b", "c", "d"}}};
  });
  EXPECT_EQ(custom_en_punct_value(mapped), push_bytes_of({2, '"', 0, ';', 0}));
}

constexpr uint64_t kPushNoProcess = 7;
constexpr uint64_t kPushPlain = uint64_t{10} << 32 | 1;
constexpr uint64_t kPushHostDrawn = uint64_t{11} << 32 | 1;
constexpr uint64_t kPushNoPairs = uint64_t{12} << 32 | 1;

const std::map<uint32_t, std::string>& fixture_process_names() {
  static const std::map<uint32_t, std::string> names{{10, "plain.exe"}, {11, "drawn.exe"}, {12, "nopairs.exe"}};
  return names;
}

std::string push_fixture_name_of_pid(uint32_t pid) {
  auto it = fixture_process_names().find(pid);
  return it == fixture_process_names().end() ? std::string() : it->second;
}

// A core without schemes, its push clients and the rules of their applications.
class PushBench {
 public:
  PushBench() {
    std::filesystem::create_directories(dir_.path() / "user");
    config::AppCompatRule drawn{.process = "drawn.exe"};
    drawn.host_render = true;  // the service hands the registry these names as its whitelist
    config::AppCompatRule nopairs{.process = "nopairs.exe"};
    nopairs.auto_pair = false;
    CoordinatorParts parts;
    parts.user_data_dir = dir_.path() / "user";
    parts.push = push_;
    parts.app_rules = config::AppCompat::merge({drawn, nopairs}, {});
    parts.process_names = push_fixture_name_of_pid;
    parts.host_render = std::make_shared<bridge::HostRenderRegistry>(
        "_test", std::vector<std::string>{"drawn.exe"}, [](uint32_t pid) -> Result<std::string> { return "C:\\apps\\" + push_fixture_name_of_pid(pid); });
    parts.clock = [] { return std::chrono::steady_clock::now(); };
    core_ = make_coordinator(std::move(parts));
    for (uint64_t token : {kPushNoProcess, kPushPlain, kPushHostDrawn, kPushNoPairs}) {
      clients_.emplace(token, push_->register_client(token, std::make_shared<platform::MessagePipe>()));
    }
  }

  Coordinator& core() { return *core_; }
  std::shared_ptr<Coordinator>& shared() { return core_; }
  std::filesystem::path user_config() const { return dir_.path() / "user" / "config.toml"; }

  // What the client of `token` was sent since the last call.
  std::vector<Bytes> taken(uint64_t token) {
    std::vector<Bytes> out;
    while (auto m = clients_.at(token).receiver.try_recv()) out.push_back(std::move(*m));
    return out;
  }

 private:
  kavelune::testing::TempDir dir_;
  std::shared_ptr<bridge::PushRegistry> push_ = std::make_shared<bridge::PushRegistry>();
  std::shared_ptr<Coordinator> core_;
  std::map<uint64_t, bridge::PushRegistry::Registered> clients_;
};

// The names of the configuration items among `messages`, in order; other messages by command.
std::vector<std::string> pushed_item_names(const std::vector<Bytes>& messages) {
  std::vector<std::string> names;
  for (const Bytes& m : messages) {
    const uint16_t command = static_cast<uint16_t>(m.at(2) | m.at(3) << 8);
    if (command != bridge::reply::kConfigItem) {
      names.push_back(fmt::format("0x{:04X}", command));
      continue;
    }
    const size_t length = m.at(8) | m.at(9) << 8;
    names.emplace_back(m.begin() + 14, m.begin() + 14 + static_cast<std::ptrdiff_t>(length));
  }
  return names;
}

const std::vector<std::string> kPushedSixItems{"en_pairs", "jump_out_keys", "password_suppress",
                                         "custom_en_punct", "pair_state_ttl", "diag_snapshot"};

TEST(PushConfigItems, RegistrationSendsTheItemsInOrderAndTheStatusToHostDrawnClients) {
  PushBench b;
  b.core().on_push_client_registered(kPushNoProcess);
  EXPECT_TRUE(b.taken(kPushNoProcess).empty());

  b.core().on_push_client_registered(kPushPlain);
  const std::vector<Bytes> plain = b.taken(kPushPlain);
  EXPECT_EQ(pushed_item_names(plain), kPushedSixItems);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain[0], bridge::encode_config_item("en_pairs", en_pairs_value(*b.core().config_snapshot(), true)));

  b.core().on_push_client_registered(kPushHostDrawn);
  const std::vector<Bytes> drawn = b.taken(kPushHostDrawn);
  std::vector<std::string> want = kPushedSixItems;
  want.push_back(fmt::format("0x{:04X}", bridge::reply::kActivationStatus));
  ASSERT_EQ(pushed_item_names(drawn), want);
  EXPECT_EQ(drawn.back(), bridge::encode_status(bridge::reply::kActivationStatus, b.core().build_status_update(), true));
  EXPECT_NE(drawn.back().at(8) & 0x40, 0);
  // Nobody else heard any of it.
  EXPECT_TRUE(b.taken(kPushNoPairs).empty());
  EXPECT_TRUE(b.taken(kPushNoProcess).empty());
}

TEST(PushConfigItems, AReloadSendsEveryClientItsOwnPairs) {
  PushBench b;
  std::ofstream(b.user_config()) << "[input.auto_pair]\nenglish_pairs = [\"()\", \"[]\"]\nstate_ttl_secs = 5\n";
  EXPECT_FALSE(resources::reload_user_config(b.core()));
  const std::string pairs = push_bytes_of({2, 0x28, 0, 0x29, 0, 0x5B, 0, 0x5D, 0});
  for (const auto& [token, enabled] : std::initializer_list<std::pair<uint64_t, char>>{
           {kPushPlain, 1}, {kPushNoPairs, 0}, {kPushNoProcess, 1}, {kPushHostDrawn, 1}}) {
    const std::vector<Bytes> got = b.taken(token);
    ASSERT_EQ(pushed_item_names(got), kPushedSixItems) << token;
    EXPECT_EQ(got[0], bridge::encode_config_item("en_pairs", std::string(1, enabled) + pairs)) << token;
    EXPECT_EQ(got[4], bridge::encode_config_item("pair_state_ttl", push_bytes_of({5, 0}))) << token;
  }
}

TEST(PushConfigItems, AStatusForAClientWithoutAPushConnectionIsNotBroadcast) {
  PushBench b;
  kavelune::testing::LogCapture log;
  b.core().push_activation_status(uint64_t{99} << 32);
  for (uint64_t token : {kPushNoProcess, kPushPlain, kPushHostDrawn, kPushNoPairs}) EXPECT_TRUE(b.taken(token).empty()) << token;
  EXPECT_TRUE(log.has("activation push: 事件源 token 无 push 连接，丢弃（防污染不广播）"));
  b.core().push_activation_status(kPushPlain);
  EXPECT_EQ(b.taken(kPushPlain), (std::vector<Bytes>{bridge::encode_status(bridge::reply::kActivationStatus,
                                                                        b.core().build_status_update(), false)}));
}

TEST(PushConfigItems, TheReloadRunsTheSystemStepsInOrder) {
  PushBench b;
  std::vector<std::string> ran;
  resources::edit_system_sync(b.core(), [&](resources::SystemSync& s) {
    s.apply_langbar_icon_config = [&](Coordinator&) { ran.push_back("icon"); };
    s.sync_direct_switch_hotkeys = [&](Coordinator&) { ran.push_back("direct-switch"); };
  });
  resources::edit_system_sync(b.core(), [&](resources::SystemSync& s) {
    s.sync_capslock_hook = [&](Coordinator& c) {
      // The hook's sync takes the input state itself.
      CoreAccess::with_input(c, [](InputState&) {});
      ran.push_back("capslock");
    };
  });
  EXPECT_FALSE(resources::reload_user_config(b.core()));
  EXPECT_EQ(ran, (std::vector<std::string>{"icon", "direct-switch", "capslock"}));
}

// The command bar's configuration host over the running core: a command runs on a thread of its
// own with the input state free, so each accepted value reloads at once.
TEST(ConfigHostOnTheCore, AnAcceptedSettingReloadsAtOnceAndARefusedOneReloadsNothing) {
  PushBench b;
  const cmdbar::HostServices hosts = cmdhost::make_host_services(b.shared(), nullptr, nullptr);
  cmdbar::ConfigHost& config = *hosts.config;
  int reloads = 0;
  resources::edit_system_sync(b.core(), [&](resources::SystemSync& s) {
    s.sync_capslock_hook = [&](Coordinator& c) {
      CoreAccess::with_input(c, [](InputState&) {});
      ++reloads;
    };
  });
  ASSERT_TRUE(config.set("ui.candidate.per_page", "9"));
  EXPECT_EQ(reloads, 1);
  auto toggled = config.toggle("input.auto_pair.english");
  ASSERT_TRUE(toggled);
  EXPECT_EQ(*toggled, "false");
  EXPECT_EQ(reloads, 2);
  EXPECT_EQ(b.core().config_snapshot()->config.ui.candidate.per_page, 9u);
  EXPECT_FALSE(b.core().config_snapshot()->config.input.auto_pair.english);
  EXPECT_EQ(pushed_item_names(b.taken(kPushPlain)).size(), 2 * kPushedSixItems.size());

  ASSERT_TRUE(config.set("ui.candidate.per_page", "8"));
  EXPECT_EQ(reloads, 3);
  EXPECT_FALSE(config.set("ui.candidate.per_page", "many"));
  EXPECT_EQ(reloads, 3);
  EXPECT_EQ(config.get("ui.candidate.per_page"), "8");

  // Once the core is gone a value is still read and saved, with nothing to reload.
  b.shared().reset();
  EXPECT_TRUE(config.set("ui.candidate.per_page", "6"));
  EXPECT_EQ(config.get("ui.candidate.per_page"), "6");
  EXPECT_EQ(reloads, 3);
}

}  // namespace
}  // namespace kavelune::coordinator
