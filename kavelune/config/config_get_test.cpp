#include "kavelune/config/config_get.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
