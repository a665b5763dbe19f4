#include "kavelune/webdata/conventions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "kavelune/base/toml.h"

namespace kavelune::webdata {
namespace {

using nlohmann::json;

TEST(ConfigJsonDiff, KeepsOnlyWhatTheEditChangedAndListsWhole) {
  struct Case {
    const char* baseline;
    const char* edited;
    const char* want;  // "none" for no difference
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"a":1,"b":{"c":2}})", R"({"a":1,"b":{"c":2}})", "none"},
           {R"({"a":1,"b":2})", R"({"a":1})", "none"},  // a dropped member is not represented
           {R"({"a":[1,2,3]})", R"({"a":[1,9,3]})", R"({"a":[1,9,3]})"},
           {R"({"a":{"x":1,"y":2}})", R"({"a":{"x":1,"y":3},"n":true})", R"({"a":{"y":3},"n":true})"},
           {R"({"a":1})", R"({"a":1.0})", R"({"a":1.0})"},  // 1 and 1.0 differ
           {R"(5)", R"("5")", R"("5")"},
       }) {
    const auto diff = config_json_diff(json::parse(c.baseline), json::parse(c.edited));
    EXPECT_EQ(diff ? diff->dump() : "none", std::string_view(c.want) == "none" ? "none" : json::parse(c.want).dump())
        << c.baseline << " / " << c.edited;
  }
  // A signed number of the scheme's form and the same number as a client sends it back.
  EXPECT_FALSE(config_json_diff(json{{"w", {{"median", int64_t{851000}}, {"min", int64_t{0}}}}},
                                json::parse(R"({"w":{"median":851000,"min":0}})")));
  EXPECT_TRUE(config_json_diff(json{{"min", int64_t{-1}}}, json::parse(R"({"min":18446744073709551615})")));
}

TEST(ConfigJsonDiff, AWholeNumberIsTheSameSignedOrUnsigned) {
  const json baseline = {{"max", int64_t{2147483647}}, {"min", int64_t{-1}}, {"f", 1.5}};
  EXPECT_EQ(config_json_diff(baseline, json::parse(R"({"max":2147483647,"min":-1,"f":1.5})")), std::nullopt);
  EXPECT_EQ(config_json_diff(baseline, json::parse(R"({"max":2147483647.0})")), json::parse(R"({"max":2147483647.0})"));
}

TEST(SchemeJsonToToml, LeavesNullsOutAndNeverFails) {
  auto toml_text = [](const json& j) {
    config::TomlValue v = scheme_json_to_toml(j);
    toml::table t;
    t.insert("v", v.node());
    std::ostringstream out;
    out << t;
    return out.str();
  };
  EXPECT_EQ(toml_text(json::parse(R"({"a":null,"b":[1,null,2]})")), "[v]\nb = [ 1, 2 ]");
  EXPECT_EQ(toml_text(json::parse("18446744073709551615")), "v = 1.8446744073709552e+19");
  EXPECT_EQ(toml_text(json()), "v = ''");
}

TEST(LayoutOrder, NamedLayoutsFirstThenByteOrder) {
  std::vector<std::string> ids = {"zz", "abc", "custom", "xiaohe", "a"};
  std::stable_sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return layout_order_key(a) < layout_order_key(b);
  });
  EXPECT_EQ(ids, (std::vector<std::string>{"xiaohe", "abc", "a", "custom", "zz"}));
}

TEST(Params, RequiredTextsAndSchemeIds) {
  struct Case {
    json params;
    std::string error;  // empty: read
  };
  for (const Case& c : std::initializer_list<Case>{{{{"id", "wubi86"}}, ""},
                                                   {json::array({"wubi86"}), "缺少参数 id"},
                                                   {{{"id", 5}}, "缺少参数 id"},
                                                   {nullptr, "缺少参数 id"},
                                                   {{{"id", "../config"}}, "方案不存在: ../config"},
                                                   {{{"id", "a/b"}}, "方案不存在: a/b"}}) {
    auto id = read_schema_id(c.params);
    EXPECT_EQ(id ? std::string() : id.error().message, c.error) << c.params;
  }
  EXPECT_EQ(strip_computed_config_keys(json::parse(R"({"effectiveCodetable":1,"leadingCodeKeys":[],"x":{"leadingCodeKeys":1}})")),
            json::parse(R"({"x":{"leadingCodeKeys":1}})"));
}

TEST(SchemeLabels, EngineLabelAndLeadingCodeKeys) {
  struct Case {
    std::string type;
    std::string input_chars;
    std::string leading_chars;
    std::string label;
    std::vector<std::string> keys;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Mixed", "", "", "mixed", {}},
           {"codetable", "a-z;'", "a-z;'", "codetable", {"semicolon", "quote"}},
           {"codetable", "a-z", ";a-z", "codetable", {}},  // ";" is not an input character
           {"pinyin", "", "", "pinyin", {}},
       }) {
    scheme::Schema s;
    s.engine.type = c.type;
    s.engine.codetable.input_chars = c.input_chars;
    s.engine.codetable.leading_chars = c.leading_chars;
    EXPECT_EQ(schema_engine_label(s), c.label) << c.type;
    EXPECT_EQ(leading_code_keys(s, "t"), c.keys) << c.input_chars << " " << c.leading_chars;
  }
}

TEST(ParamReaders, NumbersSortAndSectionsFallBackQuietly) {
  struct Case {
    const char* params;
    uint64_t limit;   // read_u64_param("limit", 50)
    int32_t weight;   // read_i32_param("weight")
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"limit":7,"weight":-1})", 7, -1},
           {R"({"limit":-3,"weight":4294967297})", 50, 1},  // negative: default; weight cut to 32 bits
           {R"({"limit":2.5,"weight":1.0})", 50, 0},
           {R"({"limit":"9","weight":"9"})", 50, 0},
           {R"({"weight":18446744073709551615})", 50, 0},  // past the signed 64-bit range
           {R"([1,2])", 50, 0},
       }) {
    const json p = json::parse(c.params);
    EXPECT_EQ(read_u64_param(p, "limit", 50), c.limit) << c.params;
    EXPECT_EQ(read_i32_param(p, "weight"), c.weight) << c.params;
  }
  constexpr std::string_view kFields[] = {"code", "weight"};
  struct SortCase {
    const char* params;
    SortSpec want;
  };
  for (const SortCase& c : std::initializer_list<SortCase>{
           {R"({"sortBy":"weight","sortOrder":"desc"})", {"weight", true}},
           {R"({"sortBy":"weight","sortOrder":"DESC"})", {"weight", false}},
           {R"({"sortBy":"Weight","sortOrder":"desc"})", {}},
           {R"({"sortBy":"text"})", {}},
           {R"({"sortBy":1})", {}},
       }) {
    EXPECT_EQ(read_sort_spec(json::parse(c.params), kFields), c.want) << c.params;
  }
  using S = UserDataSection;
  EXPECT_EQ(read_sections_param(json::parse(R"({"sections":["words",5,"nope","temp_words","words"]})")),
            (std::vector<S>{S::UserWords, S::TempWords, S::UserWords}));
  EXPECT_EQ(read_sections_param(json::parse(R"({"sections":[]})")), std::vector<S>{});
  EXPECT_EQ(read_sections_param(json::parse(R"({"sections":"words"})")), std::nullopt);
  EXPECT_EQ(read_sections_param(json::parse("{}")), std::nullopt);
  EXPECT_EQ(user_word_item("nihao", 0b101, "a\tb\n", 5).dump(),
            json::parse(R"({"code":"ni hao","enabled":true,"text":"a\\tb\\n","weight":5})").dump());
  EXPECT_EQ(user_word_item("ab", 0, "x\ty", -2)["text"], "x\\ty");
}

}  // namespace
}  // namespace kavelune::webdata
