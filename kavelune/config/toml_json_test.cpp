#include "kavelune/config/toml_json.h"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"

namespace kavelune::config {
namespace {

using nlohmann::json;

TEST(JsonToToml, NumbersKeepHowTheyWereWrittenAndNullIsRefusedAnywhere) {
  struct Case {
    std::string json_text;
    std::string toml;  // the value as `v = ...` prints it
  };
  for (const Case& c : std::initializer_list<Case>{
           {"5", "v = 5"},
           {"5.0", "v = 5.0"},
           {"5e0", "v = 5.0"},
           {"-9223372036854775808", "v = -9223372036854775808"},
           {"18446744073709551615", "v = 1.8446744073709552e+19"},
           {"true", "v = true"},
           {R"({"b":1,"a":"x"})", "[v]\na = 'x'\nb = 1"},
       }) {
    auto converted = json_to_toml(json::parse(c.json_text));
    ASSERT_TRUE(converted) << c.json_text;
    toml::table t;
    t.insert("v", converted->node());
    std::ostringstream out;
    out << t;
    EXPECT_EQ(out.str(), c.toml) << c.json_text;
  }
  for (const char* refused : {"null", R"(["a",null])", R"({"a":{"b":null}})"}) {
    auto converted = json_to_toml(json::parse(refused));
    ASSERT_FALSE(converted) << refused;
    EXPECT_EQ(converted.error().message, "不支持 null 配置值") << refused;
  }
}

TEST(TomlToJson, TablesSortedNonFiniteNullDatesTagged) {
  const toml::table t = parse_toml_document(
      "b = -3\na = nan\nc = [inf, '文', 1.5, true]\nd = 1979-05-27T07:32:00Z\n[e]\nk = []\n", "t");
  auto j = toml_to_json(t);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->dump(),
            R"({"a":null,"b":-3,"c":[null,"文",1.5,true],"d":{"$__toml_private_datetime":"1979-05-27T07:32:00Z"},"e":{"k":[]}})");
}

}  // namespace
}  // namespace kavelune::config
