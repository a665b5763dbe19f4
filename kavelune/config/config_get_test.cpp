#include "kavelune/config/config_get.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "kavelune/base/test_dir.h"

namespace kavelune::config {
namespace {

// Reads the process's own folders; the test environment has no user file.
TEST(ConfigGetJson, FindsValuesAlongTheKey) {
  Result<nlohmann::json> active = config_get_json("schema.active");
  ASSERT_TRUE(active) << active.error().message;
  EXPECT_TRUE(active->is_string());
  Result<nlohmann::json> schema = config_get_json("schema");
  ASSERT_TRUE(schema);
  EXPECT_TRUE(schema->is_object());
  EXPECT_TRUE(config_get_json("schema.available")->is_array());
  for (std::string_view key : {"", "schema.", ".schema", "schema..active", "Schema.active", "schema.mix_modes.0",
                               "schema.active.x", "schema.special_modes"}) {
    Result<nlohmann::json> got = config_get_json(key);
    ASSERT_FALSE(got) << key;
    EXPECT_EQ(got.error().message, "配置缺少键 " + std::string(key));
  }
}

}  // namespace
}  // namespace kavelune::config

namespace kavelune::config {
namespace {

// A system and a user layer of config.toml in a folder of their own.
class ConfigValueFolders {
 public:
  ConfigValueFolders(std::string_view system_toml, std::string_view user_toml) {
    std::filesystem::create_directories(dir_.path() / "system");
    std::filesystem::create_directories(dir_.path() / "user");
    write("system", system_toml);
    write("user", user_toml);
  }
  ConfigFolders folders() const { return {dir_.path() / "system", dir_.path() / "user"}; }
  std::string user_file() const {
    std::ifstream in(dir_.path() / "user" / "config.toml");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void write(std::string_view layer, std::string_view text) {
    std::ofstream(dir_.path() / layer / "config.toml") << text;
  }
  kavelune::testing::TempDir dir_;
};

std::string config_text_or_error(const Result<std::string>& r) { return r ? *r : "error: " + r.error().message; }

TEST(ConfigGetValue, AnswersTextsAsTheyAreAndOtherValuesAsCompactJson) {
  const ConfigValueFolders f("", R"([schema]
available = ["wubi86", "pinyin"]
[schema.pinyin.grammar]
weight = 0.3
[input.auto_pair]
chinese = false
[ui.theme]
style = "dark"
[ui.candidate]
font_size = 15
[ui.langbar]
badge_alpha = 0.3
punct_badge_scale = nan
)");
  struct Case {
    std::string_view key, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"ui.theme.style", "dark"},
           {"schema.available", R"(["wubi86","pinyin"])"},
           {"input.auto_pair.chinese", "false"},
           {"input.auto_pair.english", "true"},
           {"ui.candidate.font_size", "15.0"},  // single precision, widened
           {"ui.langbar.badge_alpha", "0.30000001192092896"},
           {"schema.pinyin.grammar.weight", "0.3"},  // double precision
           {"ui.langbar.punct_badge_scale", "null"},
           // Only registered keys answer, byte for byte, even where the path is an object.
           {"ui.candidate", "error: 未登记的配置键: ui.candidate"},
           {"UI.theme.style", "error: 未登记的配置键: UI.theme.style"},
           {" ui.theme.style", "error: 未登记的配置键:  ui.theme.style"},
       }) {
    EXPECT_EQ(config_text_or_error(config_get_value(f.folders(), c.key)), c.want) << c.key;
  }
}

TEST(ConfigToggleValue, StepsFlagsAndChoicesAndRefusesOtherKinds) {
  const ConfigValueFolders f("", "[ui.candidate]\nlayout = \"diagonal\"\n");
  struct Case {
    std::string_view key, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"input.auto_pair.chinese", "false"},
           {"input.auto_pair.chinese", "true"},
           // The empty value is one of the cycle's members.
           {"ui.candidate.pager_bar_display", "hide"},
           {"ui.candidate.pager_bar_display", "auto"},
           {"ui.candidate.pager_bar_display", "always"},
           {"ui.candidate.pager_bar_display", ""},
           // A value edited by hand outside the allowed set starts the cycle again.
           {"ui.candidate.layout", "horizontal"},
           {"ui.candidate.layout", "vertical"},
           {"ui.theme.style", "error: config.toggle 仅支持 bool / 枚举键: ui.theme.style"},
           {"ui.candidate.per_page", "error: config.toggle 仅支持 bool / 枚举键: ui.candidate.per_page"},
           {"no.such.key", "error: 未登记的配置键: no.such.key"},
       }) {
    EXPECT_EQ(config_text_or_error(config_toggle_value(f.folders(), c.key)), c.want) << c.key;
    if (!c.want.starts_with("error")) {
      EXPECT_EQ(config_text_or_error(config_get_value(f.folders(), c.key)), c.want) << c.key;
    }
  }
}

TEST(ConfigSetValue, RefusesWhatDoesNotFitAndKeepsTheUserLayerMinimal) {
  const ConfigValueFolders f("[ui.candidate]\nper_page = 7\n", "[ui.candidate]\nper_page = 9\n");
  struct Case {
    std::string_view key, text, want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"ui.candidate.per_page", "abc", "'abc' 不是整数"},
           {"input.auto_pair.chinese", "maybe", "'maybe' 不是布尔值（true/false）"},
           {"ui.candidate.layout", "diagonal", ""},  // the check's allowed-set message
           {"no.such.key", "1", "未登记的配置键"},
       }) {
    const Result<void> r = config_set_value(f.folders(), c.key, c.text);
    ASSERT_FALSE(r) << c.key;
    if (!c.want.empty()) { EXPECT_EQ(r.error().message, c.want) << c.key; }
  }
  EXPECT_EQ(f.user_file(), "[ui.candidate]\nper_page = 9\n");
  // Set back to what the system layer gives, the key leaves the user layer.
  ASSERT_TRUE(config_set_value(f.folders(), "ui.candidate.per_page", "7"));
  EXPECT_EQ(f.user_file().find("per_page"), std::string::npos) << f.user_file();
  EXPECT_EQ(config_text_or_error(config_get_value(f.folders(), "ui.candidate.per_page")), "7");
}

// Without one lock across read and save two toggles could both flip the same old value.
TEST(ConfigToggleValue, ConcurrentTogglesLoseNoStep) {
  const ConfigValueFolders f("", "");
  constexpr int kPerThread = 15;
  std::atomic<int> turned_on{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kPerThread; ++i) {
          if (config_toggle_value(f.folders(), "input.auto_pair.chinese") == "true") ++turned_on;
        }
      });
    }
  }
  EXPECT_EQ(turned_on.load(), kPerThread);
  EXPECT_EQ(config_text_or_error(config_get_value(f.folders(), "input.auto_pair.chinese")), "true");
}

}  // namespace
}  // namespace kavelune::config
