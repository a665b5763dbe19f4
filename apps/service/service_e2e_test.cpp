// The service program started for real, on a fresh install folder in portable mode, with
// clients on its real pipes.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "apps/service/e2e_install.h"
#include "apps/service/e2e_typing.h"
#include "apps/service/service_testing.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bridge/client.h"
#include "kavelune/bridge/message_dispatch.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/bridge/security.h"
#include "kavelune/langbar/icon_section.h"
#include "kavelune/lexicon/lexicon_testing.h"
#include "kavelune/platform/child_process.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/platform_testing.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/shared_memory.h"
#include "kavelune/rpc/client.h"
#include "kavelune/rpc/pipes.h"
#include "kavelune/store/qdict.h"

namespace kavelune::service {
namespace {

using namespace e2e;

// Connects as soon as the service serves the pipe (at most 30 s after its start).
Result<bridge::BridgeClient> connect_when_served(std::string_view pipe) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto client = bridge::BridgeClient::connect(pipe, 5s);
    if (client || std::chrono::steady_clock::now() > end) return client;
    std::this_thread::sleep_for(50ms);
  }
}

std::string key_reply(std::string_view pipe, char key) {
  auto client = connect_when_served(pipe);
  if (!client) return "connect failed: " + client.error().message;
  const auto upper = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(key)));
  auto reply = client->request(bridge::command::kKeyEvent,
                               bridge::key_event_payload({.vk = upper, .key_word3 = uint32_t(uint8_t(key)) << 16}));
  return reply ? bridge::describe_message(*reply) : "error: " + reply.error().message;
}

TEST(ServiceProgram, StartsServesKeysAndRefusesASecondInstance) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[input.default]\nchinese_mode = true\n");
  ChildProcess& first = install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  const std::string stages = testing::read_text(install.stage_log());
  size_t at = 0;
  for (const char* stage : {" begin", " singleton-ok", " logger-ready", " config-ready", " bridge-ready",
                            " coordinator-begin", " coordinator-done", " service-ready"}) {
    at = stages.find(stage, at);
    ASSERT_NE(at, std::string::npos) << stage << "\n" << stages;
  }
  // The core answers: a letter of the default scheme starts a composition.
  const std::string first_reply = key_reply(Install::bridge_pipe(), 'a');
  EXPECT_NE(first_reply.find("composition 'a'"), std::string::npos) << first_reply;

  ChildProcess& second = install.start();
  EXPECT_EQ(second.wait(30s), 1);
  EXPECT_NE(testing::read_text(install.stage_log()).find("singleton-BLOCKED"), std::string::npos);
  EXPECT_FALSE(first.wait(0ms));
  // The first instance still serves, the composition it holds grown by the key.
  const std::string second_reply = key_reply(Install::bridge_pipe(), 'b');
  EXPECT_NE(second_reply.find("composition 'ab'"), std::string::npos) << second_reply;
  const std::string log = testing::read_text(install.userdata() / "logs" / "kavelune_input.log");
  EXPECT_NE(log.find("KaveluneInput service ready (pipes: kavelune_input_dev, kavelune_input_push_dev, "
                     "kavelune_input_ctrl_dev)"),
            std::string::npos)
      << log;
}

// The icon memory as the text-service module reads it, once a publication is there (at most 30 s).
Result<langbar::IconSnapshot> published_icons() {
  const std::string name = langbar::icon_section_name(true, bridge::user_sid_suffix());
  const auto end = std::chrono::steady_clock::now() + 30s;
  for (;;) {
    auto section = platform::open_existing_section_read_only(name, langbar::kIconSectionSize);
    Result<langbar::IconSnapshot> read = section ? langbar::read_icon_images({section->data(), langbar::kIconSectionSize})
                                                 : Result<langbar::IconSnapshot>(fail(section.error()));
    if ((read && read->sequence > 0) || std::chrono::steady_clock::now() > end) return read;
    std::this_thread::sleep_for(50ms);
  }
}

TEST(ServiceProgram, PublishesTheLanguageBarIconAndASecondInstancePublishesNone) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[input.default]\nchinese_mode = true\n");
  ChildProcess& first = install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  auto icons = published_icons();
  ASSERT_TRUE(icons) << icons.error().message;
  ASSERT_GT(icons->sequence, 0u) << testing::read_text(install.userdata() / "logs" / "kavelune_input.log");
  ASSERT_EQ(icons->images.size(), 14u);
  const std::vector<uint8_t>& largest = icons->images.back();  // 48 pixels, light glyph
  size_t opaque = 0;
  for (size_t at = 3; at < largest.size(); at += 4) opaque += largest[at] > 200 ? 1 : 0;
  EXPECT_GT(opaque, 48u) << "the label is drawn";

  ChildProcess& second = install.start();
  EXPECT_EQ(second.wait(30s), 1);
  EXPECT_FALSE(first.wait(0ms));
  auto again = published_icons();
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->sequence, icons->sequence);
  EXPECT_EQ(again->images, icons->images);
}

#ifndef _WIN32
// The log's WARN lines but the one on display scaling, which the native build has none of.
std::vector<std::string> warnings_but_dpi(const fs::path& log) {
  std::vector<std::string> out;
  std::istringstream lines(testing::read_text(log));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" WARN ") != std::string::npos && line.find("Failed to set DPI awareness") == std::string::npos) {
      out.push_back(line);
    }
  }
  return out;
}

// Natively what the service made under a name outlives it unless it takes it away: a run that
// was killed leaves its sockets, instance claims and icon memory, which the next start takes over
// without a warning; that run, stopped as a user stops it, leaves nothing. Neither run, nor the
// reload in between, warns of anything but display scaling.
TEST(ServiceProgram, AStopLeavesNothingAndAKilledRunsLeftoversAreTakenOverSilently) {
  Install install("kavelune_input", /*with_data=*/true);
  const fs::path config = install.userdata() / "config.toml";
  const fs::path log = install.userdata() / "logs" / "kavelune_input.log";
  const std::string icon_name = langbar::icon_section_name(true, bridge::user_sid_suffix());
  testing::write_text(config, "[input.default]\nchinese_mode = true\n");
  ChildProcess& killed = install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  ASSERT_TRUE(published_icons());
  killed.kill();
  ASSERT_TRUE(killed.wait(10s));
  ASSERT_FALSE(fs::is_empty(Install::runtime_folder())) << "the killed run's sockets and claims";
  ASSERT_TRUE(platform::open_existing_section_read_only(icon_name, langbar::kIconSectionSize)) << "its icon memory";

  ChildProcess& stopped = install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready", 2)) << testing::read_text(install.stage_log());
  auto icons = published_icons();
  ASSERT_TRUE(icons) << icons.error().message;
  const std::string first_reply = key_reply(Install::bridge_pipe(), 'a');
  EXPECT_NE(first_reply.find("composition 'a'"), std::string::npos) << first_reply;
  testing::write_text(config, "[input.default]\nchinese_mode = true\n[ui.candidate]\nper_page = 7\n");
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (testing::read_text(log).find("User config hot-reloaded") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(testing::read_text(log).find("User config hot-reloaded"), std::string::npos) << testing::read_text(log);

  Install::stop(stopped.pid());
  EXPECT_EQ(stopped.wait(30s), 0);
  EXPECT_NE(testing::read_text(log).find("Stop requested, exiting"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Install::runtime_folder())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
  EXPECT_FALSE(platform::open_existing_section_read_only(icon_name, langbar::kIconSectionSize)) << "the icon memory";
  const std::vector<std::string> warned = warnings_but_dpi(log);
  EXPECT_TRUE(warned.empty()) << fmt::format("{}", fmt::join(warned, "\n"));
}
#endif

// Each key typed, and the commits the replies carried.
std::vector<std::string> commits_of(std::string_view pipe, std::string_view keys) {
  auto client = connect_when_served(pipe);
  if (!client) return {"connect failed: " + client.error().message};
  return typed_commits(*client, keys);
}

TEST(ServiceProgram, TypesChineseOverTheBridgePipe) {
  struct Case {
    std::string_view scheme;
    std::string_view keys;
    std::vector<std::string> commits;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"wubi86", "ggtt ", {"五笔"}},
           {"pinyin_simp", "nihao zhongguo ", {"你好", "中国"}},
       }) {
    Install install("kavelune_input", /*with_data=*/true);
    testing::write_text(install.userdata() / "config.toml", fmt::format("[schema]\nactive = \"{}\"\n[input.default]\nchinese_mode = true\n", c.scheme));
    install.start();
    ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
    EXPECT_EQ(commits_of(Install::bridge_pipe(), c.keys), c.commits)
        << c.scheme << "\n" << testing::read_text(install.userdata() / "logs" / "kavelune_input.log");
  }
}

// One application's text-service module: its bridge connection and its push connection, both
// under a token of this process.
struct App {
  uint64_t token;
  bridge::BridgeClient bridge;
  bridge::PushClient push;

  static std::optional<App> connect(uint32_t n) {
    const uint64_t token = (uint64_t{platform::current_process_id()} << 32) | n;
    auto b = connect_when_served(Install::bridge_pipe());
    if (!b) return std::nullopt;
    auto p = bridge::PushClient::connect(
        bridge::pipe_name(bridge::kPushPipeBase, "_dev", bridge::user_sid_suffix()), token);
    if (!p) return std::nullopt;
    return App{token, std::move(*b), std::move(*p)};
  }
  void focus() {
    bridge::Bytes p(40, 0);
    for (int i = 0; i < 8; ++i) p[20 + i] = static_cast<uint8_t>(token >> (8 * i));
    (void)bridge.request(bridge::command::kFocusGained, p);
  }
  void lose_focus() {
    bridge::Bytes p(9, 0);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(token >> (8 * i));
    (void)bridge.request(bridge::command::kFocusLost, p);
  }
  // The replies' commits of the keys typed.
  std::vector<std::string> type(std::string_view keys) {
    std::vector<std::string> commits;
    for (char key : keys) {
      const uint32_t vk = key == ' ' ? 0x20 : static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(key)));
      auto reply = bridge.request(bridge::command::kKeyEvent,
                                  bridge::key_event_payload({.vk = vk, .key_word3 = uint32_t(uint8_t(key)) << 16}));
      const std::string seen = reply ? bridge::describe_message(*reply) : "error";
      if (seen.find("insert text") != std::string::npos) commits.push_back(seen);
    }
    return commits;
  }
  // The commits pushed to this application until `quiet` passes without a push.
  std::vector<std::string> pushed_commits(std::chrono::milliseconds quiet) {
    std::vector<std::string> commits;
    while (auto message = push.next(quiet)) {
      const std::string seen = bridge::describe_message(*message);
      if (seen.find("insert text") != std::string::npos) commits.push_back(seen);
    }
    return commits;
  }
};

TEST(ServiceProgram, TwoApplicationsTakeTurnsAndCommitsReachTheFocusedOne) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml",
                      "[schema]\nactive = \"pinyin_simp\"\n[input.default]\nchinese_mode = true\n");
  install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  auto a = App::connect(1);
  auto b = App::connect(2);
  ASSERT_TRUE(a && b);

  a->focus();
  EXPECT_TRUE(a->type("ni").empty());
  // The user clicks into the other application: the first loses focus, its composition goes.
  a->lose_focus();
  b->focus();
  EXPECT_EQ(b->type("hao ").size(), 1u);
  // A late loss from the first application changes nothing for the second.
  b->type("zhong");
  a->lose_focus();
  // A click on the second application's list: the commit is pushed to it alone.
  (void)b->bridge.request(bridge::command::kCandidateClick, bridge::Bytes{0, 0, 0, 0});
  const auto to_b = b->pushed_commits(5000ms);
  ASSERT_EQ(to_b.size(), 1u) << testing::read_text(install.userdata() / "logs" / "kavelune_input.log");
  EXPECT_NE(to_b[0].find("中"), std::string::npos) << to_b[0];
  EXPECT_TRUE(a->pushed_commits(300ms).empty());
  // Back in the first application, typing commits there.
  b->lose_focus();
  a->focus();
  const auto back = a->type("nihao ");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NE(back[0].find("你好"), std::string::npos) << back[0];
}

// The names of the configuration items pushed to `app` until `quiet` passes without a push,
// each with its value.
std::vector<std::pair<std::string, std::string>> pushed_items(App& app, std::chrono::milliseconds quiet) {
  std::vector<std::pair<std::string, std::string>> items;
  while (auto m = app.push.next(quiet)) {
    if (m->size() < 14 || (m->at(2) | m->at(3) << 8) != bridge::reply::kConfigItem) continue;
    const size_t name = m->at(8) | m->at(9) << 8;
    const auto* at = reinterpret_cast<const char*>(m->data());
    items.emplace_back(std::string(at + 14, name), std::string(at + 14 + name, m->size() - 14 - name));
  }
  return items;
}

std::vector<std::string> names_of(const std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.first);
  return names;
}

// A client gets its auto-pair and punctuation items when it registers, and again once a
// command-bar program toggles English pairing off.
TEST(ServiceProgram, PushesConfigurationItemsAtRegistrationAndAfterACommandBarToggle) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml",
                      "[schema]\nactive = \"wubi86\"\n[input.default]\nchinese_mode = true\n"
                      "[input.auto_pair]\nenglish_pairs = [\"()\"]\njump_out_keys = [\"tab\"]\n");
  testing::write_text(install.userdata() / "system.phrases.toml",
                      "[[phrases]]\ncode = 'ooov'\ntext = \"$CC('配对', config.toggle('input.auto_pair.english'))\"\n");
  install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  const fs::path log = install.userdata() / "logs" / "kavelune_input.log";
  auto app = App::connect(1);
  ASSERT_TRUE(app);
  const std::vector<std::string> six{"en_pairs", "jump_out_keys", "password_suppress",
                                     "custom_en_punct", "pair_state_ttl", "diag_snapshot"};
  const auto first = pushed_items(*app, 1000ms);
  ASSERT_EQ(names_of(first), six) << testing::read_text(log);
  EXPECT_EQ(first[0].second, std::string("\x01\x01\x28\x00\x29\x00", 6));
  EXPECT_EQ(first[1].second, std::string("\x00\x01\x09\x00", 4));
  EXPECT_EQ(first[4].second, std::string("\x78\x00", 2));  // 120 s

  app->focus();
  (void)app->type("ooov ");
  const auto end = std::chrono::steady_clock::now() + 10s;
  std::vector<std::pair<std::string, std::string>> after;
  while (after.size() < six.size() && std::chrono::steady_clock::now() < end) {
    for (auto& item : pushed_items(*app, 500ms)) after.push_back(std::move(item));
  }
  ASSERT_EQ(names_of(after), six) << testing::read_text(log);
  EXPECT_EQ(after[0].second, std::string("\x00\x01\x28\x00\x29\x00", 6));
  EXPECT_NE(testing::read_text(install.userdata() / "config.toml").find("english = false"), std::string::npos);
}

TEST(ServiceProgram, RestartHandsOverToAFreshProcess) {
  Install install("kv_service_harness");
  ChildProcess& old = install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready"));
  EXPECT_NE(key_reply(Install::bridge_pipe(), 'a').find("insert text '65:0'"), std::string::npos);
  {
    auto client = connect_when_served(Install::bridge_pipe());
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->request(bridge::command::kMenuActionId, bridge::Bytes{1, 0, 0, 0}));
  }
  EXPECT_EQ(old.wait(30s), 0);
  ASSERT_TRUE(install.wait_for_stage("service-ready", 2));
  const auto ready = install.pids_at("service-ready");
  install.adopt(ready[1]);
  EXPECT_NE(ready[1], old.pid());
  EXPECT_NE(key_reply(Install::bridge_pipe(), 'b').find("insert text '66:0'"), std::string::npos);
}

// The command bar reaches the core's themes and its reverse lookup: a phrase program that cycles
// the theme saves the next one, and a template that asks for a character's codes gets them.
TEST(ServiceProgram, PhraseProgramsReachThemesAndComments) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n[input.default]\nchinese_mode = true\n");
  // Codes of no word of the table, so that each phrase is the only candidate.
  testing::write_text(install.userdata() / "system.phrases.toml",
                      "[[phrases]]\ncode = 'ooov'\ntext = \"$CC('换主题', ime.theme_cycle())\"\n"
                      "[[phrases]]\ncode = 'ooox'\ntext = \"{dict.rev('中')}\"\n");
  install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  const fs::path log = install.userdata() / "logs" / "kavelune_input.log";
  const std::vector<std::string> rev = commits_of(Install::bridge_pipe(), "ooox ");
  ASSERT_EQ(rev.size(), 1u) << testing::read_text(log);
  EXPECT_NE(rev[0].find("中: k/kh/khk"), std::string::npos) << rev[0];

  (void)commits_of(Install::bridge_pipe(), "ooov ");
  const fs::path config = install.userdata() / "config.toml";
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (testing::read_text(config).find("[ui.theme]") == std::string::npos && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  const std::string saved = testing::read_text(config);
  EXPECT_NE(saved.find("[ui.theme]"), std::string::npos) << saved << testing::read_text(log);
  EXPECT_EQ(saved.find("name = \"default\""), std::string::npos) << saved;
}

// A window moved just before a restart is saved before the successor starts (the save waits
// 500 ms for more moves, longer than the hand-over takes).
TEST(ServiceProgram, AWindowMovedJustBeforeARestartIsSaved) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[ui.candidate]\nposition_mode = \"fixed\"\n");
  ChildProcess& old = install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  {
    auto client = connect_when_served(Install::bridge_pipe());
    ASSERT_TRUE(client);
    const std::string kind = "pos.candidate", body = R"({"x":321,"y":654})";
    bridge::Bytes ext;
    for (std::string_view part : {std::string_view(kind), std::string_view(body)}) {
      for (int i = 0; i < 4; ++i) ext.push_back(static_cast<uint8_t>(part.size() >> (8 * i)));
      ext.insert(ext.end(), part.begin(), part.end());
    }
    ASSERT_TRUE(client->request(bridge::command::kExt, ext));
    ASSERT_TRUE(client->request(bridge::command::kMenuActionId, bridge::Bytes{106, 0, 0, 0}));  // restart
  }
  EXPECT_EQ(old.wait(30s), 0);
  ASSERT_TRUE(install.wait_for_stage("service-ready", 2));
  install.adopt(install.pids_at("service-ready")[1]);
  const std::string saved = testing::read_text(install.userdata() / "config.toml");
  EXPECT_NE(saved.find("custom_x = 321"), std::string::npos) << saved;
  EXPECT_NE(saved.find("custom_y = 654"), std::string::npos) << saved;
}

TEST(ServiceProgram, StartsAndServesWithDamagedOrMissingFiles) {
  struct Case {
    std::string_view what;
    std::function<void(const Install&)> damage;
    std::string_view logged;  // what the log says was skipped; empty: no log can be written
  };
  for (const Case& c : std::initializer_list<Case>{
           {"damaged config.toml", [](const Install& i) { testing::write_text(i.userdata() / "config.toml", "[[[ no"); },
            "Skip invalid config "},
           {"damaged state.toml", [](const Install& i) { testing::write_text(i.userdata() / "state.toml", "= = ="); },
            "state.toml damaged, last session's state not restored: "},
           {"missing data folder", [](const Install& i) { fs::remove_all(i.app() / "data"); },
            "Schema file not found: wubi86.schema.toml"},
           // A file where the logs folder should be: neither the log nor the stage log can be written.
           {"unwritable log folder", [](const Install& i) { testing::write_text(i.userdata() / "logs", "not a folder"); }, ""},
       }) {
    Install install("kavelune_input", /*with_data=*/true);
    fs::create_directories(install.userdata());
    c.damage(install);
    ChildProcess& service = install.start();
    EXPECT_NE(key_reply(Install::bridge_pipe(), 'a').find("0x"), std::string::npos) << c.what;
    EXPECT_FALSE(service.wait(0ms)) << c.what;
    if (c.logged.empty()) continue;
    // The writer thread is a moment behind the key's reply, and the session state is read once
    // the scheme is built, which takes seconds on a busy machine.
    const fs::path log = install.userdata() / "logs" / "kavelune_input.log";
    const auto end = std::chrono::steady_clock::now() + 45s;
    while (testing::read_text(log).find(c.logged) == std::string::npos && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(testing::read_text(log).find(c.logged), std::string::npos) << c.what << "\n" << testing::read_text(log);
  }
}

}  // namespace
}  // namespace kavelune::service

namespace kavelune::service {
namespace {

// The settings pipes of the running service: a client reads and changes its settings, and an
// events subscriber hears another client's change.
TEST(ServiceProgram, AnswersTheSettingsPipes) {
  Install install("kavelune_input", /*with_data=*/true);
  testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n[input.default]\nchinese_mode = true\n");
  install.start();
  ASSERT_TRUE(install.wait_for_stage("service-ready")) << testing::read_text(install.stage_log());
  const std::string sid = bridge::user_sid_suffix();
  auto ctrl = rpc_client_when_served(rpc::ctrl_pipe_name("_dev", sid));
  ASSERT_TRUE(ctrl) << ctrl.error().message;
  auto events = subscribe_when_served(*ctrl);
  ASSERT_TRUE(events) << events.error().message;

  auto status = ctrl->call_result("system.status");
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ(*status, nlohmann::json({{"mode", "chinese"}, {"running", true}}));
  EXPECT_EQ(ctrl->call_result("config.getItem", {{"key", "schema.active"}}).value()["value"], "wubi86");
  EXPECT_EQ(ctrl->call("config.getItem", {{"key", "no.such"}}).value().error, "invalid_config: 键 'no.such' 未登记");
  EXPECT_EQ(ctrl->call_result("system.info").value()["activeSchema"], "wubi86");

  auto applied = ctrl->call_result(
      "config.setItems", {{"items", nlohmann::json::array({{{"key", "ui.candidate.per_page"}, {"value", 9}},
                                                           {{"key", "input.url.enabled"}, {"value", false}}})}});
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_EQ((*applied)["applied"], 2);
  EXPECT_EQ((*applied)["needsRestart"], false);
  std::vector<nlohmann::json> heard;
  while (heard.size() < 3) {
    auto e = events->next_event(10s);
    ASSERT_TRUE(e && *e) << "heard " << heard.size();
    if ((**e)["data"]["reason"] != "reload") heard.push_back(std::move(**e));
  }
  EXPECT_EQ(heard[0]["data"], nlohmann::json({{"key", "ui.candidate.per_page"}, {"reason", "write"}, {"value", 9}}));
  EXPECT_EQ(heard[1]["data"]["key"], "input.url.enabled");
  EXPECT_EQ(heard[2]["data"], nlohmann::json({{"needsRestart", false}, {"reason", "setItems"}}));
  EXPECT_EQ(ctrl->call_result("config.getItem", {{"key", "ui.candidate.per_page"}}).value()["value"], 9);
  // A frame of length 0 ends the connection without an answer.
  auto other = rpc_client_when_served(rpc::ctrl_pipe_name("_dev", sid));
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->send_bytes(std::string(4, '\0')));
  EXPECT_FALSE(other->read_body(5s));
}

// The settings pipes, started once per test: the service on the shipped schemes with wubi86
// active, a control client and an events subscriber.
struct SettingsService {
  Install install{"kavelune_input", /*with_data=*/true};
  std::optional<rpc::RpcClient> ctrl;
  std::optional<rpc::RpcClient> events;

  bool start() {
    testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n");
    install.start();
    if (!install.wait_for_stage("service-ready")) return false;
    auto c = rpc_client_when_served(rpc::ctrl_pipe_name("_dev", bridge::user_sid_suffix()));
    if (!c) return false;
    ctrl.emplace(std::move(*c));
    auto e = subscribe_when_served(*ctrl);
    if (!e) return false;
    events.emplace(std::move(*e));
    return true;
  }
  std::string error_of(std::string_view method, const nlohmann::json& params) {
    auto r = ctrl->call(method, params);
    return r ? r->error.value_or("(no error)") : "(call failed: " + r.error().message + ")";
  }
  // The next event of `name`, skipping others.
  std::optional<nlohmann::json> heard(std::string_view name) {
    for (int i = 0; i < 20; ++i) {
      auto e = events->next_event(10s);
      if (!e || !*e) return std::nullopt;
      if ((**e)["event"] == name) return (**e)["data"];
    }
    return std::nullopt;
  }
};

TEST(ServiceProgram, SchemeMethodsListSwitchAndConfigure) {
  SettingsService s;
  ASSERT_TRUE(s.start()) << testing::read_text(s.install.stage_log());
  auto list = s.ctrl->call_result("schema.list");
  ASSERT_TRUE(list) << list.error().message;
  std::vector<std::string> ids;
  for (const auto& entry : *list) ids.push_back(entry["id"]);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "wubi86"), ids.end()) << list->dump();
  EXPECT_NE(std::find(ids.begin(), ids.end(), "pinyin_simp"), ids.end()) << list->dump();
  for (const auto& entry : *list) EXPECT_EQ(entry["builtin"], true) << entry.dump();

  EXPECT_EQ(s.ctrl->call_result("schema.setActive", {{"id", "wubi86"}}).value(), nlohmann::json({{"ok", false}}));
  EXPECT_EQ(s.error_of("schema.setActive", {{"id", "../wubi86"}}), "方案不存在: ../wubi86");
  EXPECT_EQ(s.ctrl->call_result("schema.setActive", {{"id", "pinyin_simp"}}).value(), nlohmann::json({{"ok", true}}));
  EXPECT_EQ(s.heard("schema.activeChanged"), nlohmann::json({{"id", "pinyin_simp"}}));
  EXPECT_EQ(s.ctrl->call_result("schema.active").value()["id"], "pinyin_simp");

  // A saved configuration keeps only what differs from the scheme file; the engine's computed
  // label is not written back.
  auto form = s.ctrl->call_result("schema.getConfig", {{"id", "wubi86"}});
  ASSERT_TRUE(form) << form.error().message;
  ASSERT_TRUE((*form)["schema"].is_object()) << form->dump();
  nlohmann::json cfg = *form;
  cfg["schema"]["description"] = "改过的说明";
  auto saved = s.ctrl->call_result("schema.saveConfig", {{"id", "wubi86"}, {"cfg", cfg}});
  ASSERT_TRUE(saved) << saved.error().message;
  const std::string override_text = testing::read_text(s.install.userdata() / "schema_overrides" / "wubi86.toml");
  EXPECT_NE(override_text.find("改过的说明"), std::string::npos) << override_text;
  EXPECT_EQ(override_text.find("[engine]"), std::string::npos) << override_text;
  // Numbers that came back over the pipe unchanged are no difference.
  EXPECT_EQ(override_text.find("weight_spec"), std::string::npos) << override_text;
  EXPECT_EQ(override_text.find("dictionaries"), std::string::npos) << override_text;
  EXPECT_EQ(s.ctrl->call_result("schema.getConfig", {{"id", "wubi86"}}).value()["schema"]["description"], "改过的说明");
  EXPECT_EQ(s.error_of("schema.saveConfig", {{"id", "wubi86"}}), "缺少参数 cfg");
  EXPECT_EQ(s.error_of("schema.getConfig", {{"id", "no_such"}}), "方案不存在: no_such");

  auto layouts = s.ctrl->call_result("schema.layouts");
  ASSERT_TRUE(layouts) << layouts.error().message;
  ASSERT_FALSE(layouts->empty());
  EXPECT_EQ((*layouts)[0]["id"], "xiaohe") << layouts->dump();
  auto rebuilt = s.ctrl->call_result("schema.rebuildCache");
  ASSERT_TRUE(rebuilt) << rebuilt.error().message;
  EXPECT_EQ((*rebuilt)["failed"], 0);
}

// A user scheme goes out as a package, is deleted with its dictionary and comes back in.
TEST(ServiceProgram, SchemePackagesAndDeletion) {
  SettingsService s;
  ASSERT_TRUE(s.start()) << testing::read_text(s.install.stage_log());
  const fs::path schemas = s.install.userdata() / "schemas";
  testing::write_text(schemas / "mine.schema.toml",
                      "[schema]\nid = \"mine\"\nname = \"我的\"\n[engine]\ntype = \"codetable\"\n"
                      "[[dictionaries]]\nid = \"main\"\npath = \"mine.dict.yaml\"\ndefault = true\n");
  testing::write_text(schemas / "mine.dict.yaml", "---\nname: mine\n...\n我\tq\n");
  EXPECT_EQ(s.ctrl->call_result("schema.invalidate", {{"id", "mine"}}).value()["ok"], true);
  const std::string package = path_to_utf8(s.install.userdata() / "mine.zip");
  auto exported = s.ctrl->call_result("scheme.exportPackage", {{"id", "mine"}, {"path", package}});
  ASSERT_TRUE(exported) << exported.error().message;
  EXPECT_EQ((*exported)["packed"], nlohmann::json({"mine.schema.toml", "mine.dict.yaml"}));
  EXPECT_EQ(s.error_of("scheme.exportPackage", {{"id", "mine"}}), "缺少参数 path");

  EXPECT_EQ(s.error_of("schema.delete", {{"id", "wubi86"}}), "内置方案不可删除: wubi86");
  EXPECT_EQ(s.error_of("schema.delete", {{"id", "../config"}}), "方案不存在: ../config");
  auto deleted = s.ctrl->call_result("schema.delete", {{"id", "mine"}});
  ASSERT_TRUE(deleted) << deleted.error().message;
  EXPECT_EQ((*deleted)["schemaIds"], nlohmann::json({"mine"}));
  EXPECT_EQ((*deleted)["deleted"].size(), 2u) << deleted->dump();
  EXPECT_FALSE(fs::exists(schemas / "mine.dict.yaml"));

  auto preview = s.ctrl->call_result("scheme.previewImport", {{"path", package}});
  ASSERT_TRUE(preview) << preview.error().message;
  EXPECT_EQ((*preview)["willAdd"], nlohmann::json({"mine.dict.yaml", "mine.schema.toml"}));
  auto imported = s.ctrl->call_result("scheme.importPackage", {{"path", package}});
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_EQ((*imported)["imported"], nlohmann::json({"mine.dict.yaml", "mine.schema.toml"}));
  EXPECT_EQ((*imported)["schemaIds"], nlohmann::json({"mine"}));
  EXPECT_TRUE(fs::exists(schemas / "mine.dict.yaml"));
  // A backup bundle is no package.
  const std::string bundle = path_to_utf8(s.install.userdata() / "all.zip");
  ASSERT_TRUE(s.ctrl->call_result("backup.create", {{"path", bundle}}));
  EXPECT_EQ(s.error_of("scheme.importPackage", {{"path", bundle}}), "该文件是整机备份包或旧格式归档,不是方案包");
}

TEST(ServiceProgram, BackupMethodsCreateInspectAndRestore) {
  SettingsService s;
  ASSERT_TRUE(s.start()) << testing::read_text(s.install.stage_log());
  const std::string bundle = path_to_utf8(s.install.userdata() / "backup.zip");
#ifndef _WIN32
  // A name no restore takes (Windows has no such file) is left out and named.
  fs::create_directories(s.install.userdata() / "themes");
  testing::write_text(s.install.userdata() / "themes" / "what?.png", "x");
#endif
  auto created = s.ctrl->call_result("backup.create", {{"path", bundle}, {"includeStats", "true"}});
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ((*created)["path"], bundle);
#ifndef _WIN32
  EXPECT_EQ((*created)["leftOut"],
            nlohmann::json::parse(R"([{"path":"themes/what?.png","reason":"非法条目(文件名不可用): themes/what?.png"}])"));
#else
  EXPECT_FALSE(created->contains("leftOut"));
#endif
  EXPECT_EQ((*created)["manifest"]["kind"], "backup");
  for (const auto& entry : (*created)["manifest"]["contents"]) EXPECT_NE(entry["type"], "stats") << entry.dump();
  EXPECT_EQ(s.ctrl->call_result("backup.inspect", {{"path", bundle}}).value()["manifest"], (*created)["manifest"]);
  EXPECT_EQ(s.error_of("backup.inspect", {{"path", 1}}), "缺少参数 path");

  // Nothing selected, nothing restored; merging leaves the existing configuration alone.
  const nlohmann::json empty = {{"conflicts", nlohmann::json::array()}, {"restored", nlohmann::json::array()},
                                {"schemasTouched", nlohmann::json::array()}};
  EXPECT_EQ(s.ctrl->call_result("backup.restore", {{"path", bundle}, {"sections", nlohmann::json::array()}}).value(), empty);
  testing::write_text(s.install.userdata() / "config.toml", "[schema]\nactive = \"pinyin_simp\"\n");
  auto merged = s.ctrl->call_result("backup.restore", {{"path", bundle}, {"sections", {"config"}}});
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ((*merged)["conflicts"], nlohmann::json({"config/config.toml"})) << merged->dump();
  auto replaced = s.ctrl->call_result("backup.restore", {{"path", bundle}, {"sections", {"config"}}, {"strategy", "replace"}});
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ((*replaced)["restored"], nlohmann::json({"config/config.toml"})) << replaced->dump();
  // The backup's file replaced the one written above (its wubi86, the shipped default, was
  // pruned from the user layer at start-up).
  EXPECT_EQ(testing::read_text(s.install.userdata() / "config.toml").find("pinyin_simp"), std::string::npos);
  // The configuration is reloaded after the restore.
  EXPECT_EQ(s.ctrl->call_result("config.getItem", {{"key", "schema.active"}}).value()["value"], "wubi86");
}

// A subscriber that stops reading is dropped once its queue is full; the service and the
// other subscribers go on.
TEST(ServiceProgram, ASubscriberThatStopsReadingIsDropped) {
  SettingsService s;
  ASSERT_TRUE(s.start()) << testing::read_text(s.install.stage_log());
  auto stalled = subscribe_when_served(*s.ctrl);
  ASSERT_TRUE(stalled) << stalled.error().message;
  const std::string long_text(256 * 1024, 'x');
  // Each save publishes its value once (the "write"): 24 saves pass the 4 MiB bound with room
  // for what the socket itself buffers.
  for (int i = 0; i < 24; ++i) {
    auto applied = s.ctrl->call_result(
        "config.setItems", {{"items", nlohmann::json::array({{{"key", "input.scope_relax.prefix"}, {"value", long_text + std::to_string(i)}}})}});
    ASSERT_TRUE(applied) << i << ": " << applied.error().message;
    // The reading subscriber keeps up: the write, then the save's own event.
    std::optional<nlohmann::json> e;
    do e = s.heard("config.changed");
    while (e && (*e)["reason"] != "setItems");
    ASSERT_TRUE(e) << i;
  }
  EXPECT_EQ(s.ctrl->call_result("system.status").value()["running"], true);
  // The stalled client's connection was closed: reading what was queued before ends at its end.
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    auto e = stalled->next_event(10s);
    ended = !e;
    if (e) { ASSERT_TRUE(*e) << "no end after " << i << " events"; }
  }
  EXPECT_TRUE(ended);
}

// The four sections of a Wubi 86 and a pinyin scheme, exported from one service and imported
// with "replace" into a fresh one, export the same again (but for the export time).
TEST(ServiceProgram, UserDataRoundTripsThroughAFreshService) {
  std::map<std::string, std::string> tables;
  for (const auto& [id, table] : {std::pair{"wubi86", "wubi86.dict.yaml"}, std::pair{"pinyin_simp", "pinyin_simp.dict.yaml"}}) {
    auto text = read_file(lexicon::testing::rime_data(table));
    if (!text) GTEST_SKIP() << "the Debian Rime tables are not installed";
    tables[id] = std::move(*text);
  }
  const auto without_time = [](std::string doc) {
    const size_t at = doc.find("exported_at");
    if (at != std::string::npos) doc.erase(at, doc.find('\n', at) - at);
    return doc;
  };
  const auto serve = [](Install& install) -> Result<rpc::RpcClient> {
    testing::write_text(install.userdata() / "config.toml", "[schema]\nactive = \"wubi86\"\n");
    install.start();
    if (!install.wait_for_stage("service-ready")) return fail("the service did not start");
    return rpc_client_when_served(rpc::ctrl_pipe_name("_dev", bridge::user_sid_suffix()));
  };
  std::map<std::string, std::string> first;
  {
    Install install("kavelune_input", /*with_data=*/true);
    auto ctrl = serve(install);
    ASSERT_TRUE(ctrl) << ctrl.error().message;
    for (const auto& [id, table] : tables) {
      auto words = ctrl->call_result("dict.import", {{"schemaId", id}, {"content", table}, {"strategy", "replace"}});
      ASSERT_TRUE(words) << words.error().message;
      EXPECT_GT((*words)["sections"][0]["added"].get<uint64_t>(), 50000u) << id;
      store::ExportSections sections;
      sections.temp_words = std::vector<store::WordRow>{{"ni hao", "你好", 20000, 3}, {"zz", "a\tb", 5, 1}};
      sections.freq = std::vector<store::FreqRow>{{"ni hao", "你好", 4, 1700000000}};
      sections.shadow = std::vector<store::ShadowRow>{{"pin", "gg", "王", 2, "c1"}, {"del", "gg", "五", 0, {}}};
      const std::string extra = store::write_qdict_document(sections, "", id, "");
      auto more = ctrl->call_result("dict.import", {{"schemaId", id}, {"content", extra}});
      ASSERT_TRUE(more) << more.error().message;
      auto exported = ctrl->call_result("dict.export", {{"schemaId", id}});
      ASSERT_TRUE(exported) << exported.error().message;
      first[id] = (*exported)["content"];
      EXPECT_NE(first[id].find("--- !shadow"), std::string::npos);
    }
  }
  Install fresh("kavelune_input", /*with_data=*/true);
  auto ctrl = serve(fresh);
  ASSERT_TRUE(ctrl) << ctrl.error().message;
  for (const auto& [id, doc] : first) {
    auto imported = ctrl->call_result("dict.import", {{"schemaId", id}, {"content", doc}, {"strategy", "replace"}});
    ASSERT_TRUE(imported) << imported.error().message;
    EXPECT_EQ((*imported)["sections"].size(), 4u) << imported->dump();
    auto again = ctrl->call_result("dict.export", {{"schemaId", id}});
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(without_time((*again)["content"]) == without_time(doc)) << id;
  }
}

}  // namespace
}  // namespace kavelune::service
