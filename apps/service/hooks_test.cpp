/*
 * Calls the hooks directly, without the process-wide slots, and compares the events they publish
 * with the expected JSON.
 */
#include "apps/service/hooks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"

namespace kavelune::service {
namespace {

// Keeps events in publishing order; the hooks publish before they return, so the list can be read
// right after a call.
struct RecordingHub final : EventsHub {
  std::vector<std::pair<std::string, nlohmann::json>> events;
  void publish(std::string_view event, const nlohmann::json& data) override { events.emplace_back(event, data); }
};

TEST(ChangeHooks, PublishTheSavedValueAndTheNewScheme) {
  auto hub = std::make_shared<RecordingHub>();
  make_config_changed_hook(hub)({"ui", "theme", "name"}, config::TomlValue::take(toml::value<std::string>("ocean")));
  // JSON has no date type, so the expected value is an object with one marker key, not null.
  make_config_changed_hook(hub)({"x"}, config::TomlValue::take(toml::value<toml::date>(toml::date{2026, 1, 1})));
  make_schema_changed_hook(hub)("pinyin_simp");
  ASSERT_EQ(hub->events.size(), 3u);
  EXPECT_EQ(hub->events[0].first, "config.changed");
  EXPECT_EQ(hub->events[0].second, nlohmann::json::parse(R"({"reason":"write","key":"ui.theme.name","value":"ocean"})"));
  EXPECT_EQ(hub->events[1].second["value"], nlohmann::json::parse(R"({"$__toml_private_datetime":"2026-01-01"})"));
  EXPECT_EQ(hub->events[2].first, "schema.activeChanged");
  EXPECT_EQ(hub->events[2].second, nlohmann::json::parse(R"({"id":"pinyin_simp"})"));
}

}  // namespace
}  // namespace kavelune::service
