#include "kavelune/config/config_migrate.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kavelune/config/config_testing.h"

namespace kavelune::config {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using Strings = std::vector<std::string>;

MixModeConfig mode(std::string id, Strings members, Strings trigger_keys = {}) {
  MixModeConfig m;
  m.id = std::move(id);
  m.members = std::move(members);
  m.trigger_keys = std::move(trigger_keys);
  return m;
}

// A configuration without any lead keys, so that each case sees only its own.
Config bare() {
  Config c;
  c.input.temp_pinyin.trigger_keys.clear();
  c.schema.mix_modes.clear();
  return c;
}

TEST(MigrateConfig, RewritesPageSizeAndMembers) {
  struct Case {
    std::string name;
    Strings members;
    std::string id;
    Strings want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"primary pinyin", {"pinyin", "english"}, "quick_mix", {"$primary_pinyin", "english"}},
           {"other mode keeps pinyin", {"pinyin"}, "m", {"pinyin"}},
           {"quick input expanded",
            {"quick_input.date", "quick_input", "english", "quick_input"},
            "m",
            {"quick_input.date", "quick_input.calc", "quick_input.number", "quick_input.repeat", "english",
             "quick_input"}},
           {"quick input all present",
            {"quick_input.calc", "quick_input", "quick_input.number", "quick_input.date", "quick_input.repeat"},
            "m",
            {"quick_input.calc", "quick_input.number", "quick_input.date", "quick_input.repeat"}},
       }) {
    Config config = bare();
    config.schema.mix_modes = {mode(c.id, c.members)};
    migrate_config(config);
    EXPECT_EQ(config.schema.mix_modes[0].members, c.want) << c.name;
  }
  for (const auto& [given, want] : std::initializer_list<std::pair<uint64_t, uint64_t>>{{0, 7}, {1, 1}, {9, 9}}) {
    Config config = bare();
    config.ui.candidate.per_page = given;
    migrate_config(config);
    EXPECT_EQ(config.ui.candidate.per_page, want) << given;
  }
}

TEST(MigrateConfig, MovesLeadKeysIntoKeyActions) {
  testing::LogLines log;
  Config config = bare();
  config.input.temp_pinyin.trigger_keys = {"Z", " Backtick "};
  config.input.temp_english.trigger_keys = {"semicolon"};
  config.schema.mix_modes = {mode("quick_mix", {"english"}, {"q", "semicolon", "two words", ""}),
                             mode("", {}, {"tab"})};
  config.keys.key_actions = {{"backtick", "mine"}};
  migrate_config(config);

  EXPECT_EQ(config.schema.codetable.z_key_action, "temp_pinyin");
  EXPECT_THAT(config.input.temp_pinyin.trigger_keys, IsEmpty());
  EXPECT_THAT(config.input.temp_english.trigger_keys, IsEmpty());
  EXPECT_THAT(config.schema.mix_modes[0].trigger_keys, IsEmpty());
  EXPECT_THAT(config.schema.mix_modes[1].trigger_keys, IsEmpty());
  EXPECT_THAT(config.keys.key_actions, ElementsAre(Pair("backtick", "mine"), Pair("semicolon", "temp_english")));

  EXPECT_TRUE(log.has("配置迁移：z 引导键 → schema.codetable.z_key_action = \"temp_pinyin\""));
  EXPECT_TRUE(log.has("配置迁移：schema.mix_modes[quick_mix] 的引导键 \"q\" 已失效（字母不再作引导键），已移除。"));
  EXPECT_FALSE(log.has("的引导键 \"z\""));
  EXPECT_TRUE(log.has("配置迁移：schema.mix_modes[quick_mix] 的引导键 semicolon 与 temp_english 争用，按激活链已归 "
                      "temp_english（该键在 schema.mix_modes[quick_mix] 上原本就静默失效）"));
  EXPECT_TRUE(log.has("配置迁移：引导键 two words 无法解析为按键，已丢弃（动作 mix:quick_mix）"));
  EXPECT_TRUE(log.has("配置迁移：backtick 已在 keys.key_actions 显式配置，保留用户设置"));
  EXPECT_TRUE(log.has("配置迁移：引导键 semicolon → keys.key_actions = temp_english"));
}

TEST(MigrateConfig, KeepsAZKeyActionThatIsSet) {
  Config config = bare();
  config.schema.codetable.z_key_action = "mix:m";
  config.schema.mix_modes = {mode("quick_mix", {}, {"z"})};
  migrate_config(config);
  EXPECT_EQ(config.schema.codetable.z_key_action, "mix:m");
  EXPECT_THAT(config.keys.key_actions, IsEmpty());
}

TEST(MigrateConfig, DefaultsGiveTheirTwoLeadKeys) {
  Config config;
  migrate_config(config);
  EXPECT_THAT(config.keys.key_actions,
              ElementsAre(Pair("backtick", "temp_pinyin"), Pair("semicolon", "mix:quick_mix")));
}

TEST(MigrateConfig, ReportsAndDropsSpecialModes) {
  testing::LogLines log;
  Config config = bare();
  using T = KeptValue::Table;
  config.schema.special_modes = {KeptValue{T{{"id", KeptValue{std::string("x")}}, {"schema", KeptValue{std::string("wubi86")}}}},
                                 KeptValue{T{{"id", KeptValue{std::string("chaizi")}}}},
                                 KeptValue{T{{"schema", KeptValue{int64_t{3}}}}}, KeptValue{int64_t{1}}};
  migrate_config(config);
  EXPECT_THAT(config.schema.special_modes, IsEmpty());
  EXPECT_TRUE(log.has("schema.special_modes 已废弃且不再生效（残留 4 条：wubi86, chaizi, ?, ?）。改法："));
  EXPECT_TRUE(log.has("（如 backslash = \"special:<方案id>\"）。详见 docs/redesign/overlay-mode-config.md"));
}

TEST(MigrateConfig, SecondRunChangesAndLogsNothing) {
  Config config = testing::changed_config();
  config.ui.candidate.per_page = 0;
  config.input.temp_pinyin.trigger_keys = {"a", "z", "backtick"};
  config.schema.mix_modes[0].members = {"quick_input", "pinyin"};
  config.schema.mix_modes[0].id = "quick_mix";
  migrate_config(config);
  const Config once = config;
  testing::LogLines log;
  migrate_config(config);
  EXPECT_EQ(config, once);
  EXPECT_THAT(log.lines(), IsEmpty());
}

}  // namespace
}  // namespace kavelune::config
