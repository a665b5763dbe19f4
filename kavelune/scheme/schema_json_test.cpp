/*
 * Pins the exact JSON text that serialize_schema gives for an empty scheme and for one read from
 * TOML, then calls the two member writers on their own. Whole-scheme comparisons go through
 * json_of, which dumps without spaces. Since nlohmann::json sorts object keys, the expected
 * strings must list members in byte order, whatever the order in the TOML. A new member that is
 * written even when unset changes both long strings.
 */
#include "kavelune/scheme/schema_json.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kavelune/scheme/schema_read.h"

namespace kavelune::scheme {
namespace {

// A failed serialization is recorded without ending the test, and the empty string returned then
// makes the caller's comparison fail too, so the empty result is not dereferenced.
std::string json_of(const Schema& schema) {
  auto json = serialize_schema(schema);
  EXPECT_TRUE(json);
  return json ? json->dump() : std::string();
}

// Shows the three forms an unset value can take: a plain field writes its default
// (`max_code_length` is 0), an optional one writes null, and `overlay` leaves no key behind.
TEST(SchemaJson, EmptySchemeWritesNullsAndNoOverlay) {
  EXPECT_EQ(json_of(Schema{}),
            R"({"dictionaries":[],"encoder":null,"engine":{"chaizi":{"db_path":"","font_family":"","font_path":""},)"
            R"("codetable":{"auto_commit_at_full":null,"auto_commit_min_len":null,"base_sort":"",)"
            R"("clear_on_empty_max":null,"frequency":null,"input_chars":"","leading_chars":"","max_code_length":0,)"
            R"("punct_commit":null,"short_code_yield_level":null,"show_code_hint":null,"single_code_complete":null,)"
            R"("single_code_input":null,"top_code_commit":null,"z_key_action":null,"z_key_repeat":null},)"
            R"("mixed":{"primary_schema":"","secondary_schema":""},"pinyin":{"scheme":"","shuangpin":{"layout":""}},)"
            R"("type":""},"key_actions":{},"schema":{"author":"","description":"","hidden":false,"icon_label":"",)"
            R"("id":"","name":"","version":""},"weight_spec":null})");
}

// The input goes through the loader path. It picks values that could get lost on the way: the
// integer `half_life = 30` must come out as 30.0, the largest int64 must keep its last digit, and
// `z_key_action = ""` must stay an empty string instead of turning into null. `semicolon` is
// written before `comma` but comes out after it.
TEST(SchemaJson, FullScheme) {
  auto schema = schema_from_tree_text(R"(
[schema]
id = "s"
name = "名\"字\\"
hidden = true
[engine]
type = "codetable"
[engine.codetable]
max_code_length = 4
z_key_action = ""
[engine.codetable.frequency]
enabled = true
half_life = 30
protect_top_n_len2 = 9223372036854775807
[[dictionaries]]
id = "main"
base_order = -3
default_weight = -5
default = true
[weight_spec]
median = -1
mode = "log"
[encoder]
exclude_patterns = ["^z"]
[[encoder.rules]]
length_in_range = [4, 10, 12]
formula = "AaBaCaZa"
[key_actions]
semicolon = "temp_pinyin"
comma = "temp_english"
[overlay]
kind = "emoji"
candidate_layout = "horizontal"
comment_template_vertical = ""
)");
  // Stops here when reading fails, because the next statement dereferences the result.
  ASSERT_TRUE(schema) << schema.error().display();
  EXPECT_EQ(json_of(*schema),
            R"({"dictionaries":[{"base_order":-3,"default":true,"default_enabled":null,"default_weight":-5,)"
            R"("description":"","enabled":null,"id":"main","label":"","path":"","type":""}],)"
            R"("encoder":{"exclude_patterns":["^z"],"max_word_length":0,"rules":[{"formula":"AaBaCaZa",)"
            R"("length_equal":0,"length_in_range":[4,10,12]}]},)"
            R"("engine":{"chaizi":{"db_path":"","font_family":"","font_path":""},)"
            R"("codetable":{"auto_commit_at_full":null,"auto_commit_min_len":null,"base_sort":"",)"
            R"("clear_on_empty_max":null,"frequency":{"enabled":true,"half_life":30.0,"promote_prefix":null,)"
            R"("protect_top_n":null,"protect_top_n_len1":null,"protect_top_n_len2":9223372036854775807,)"
            R"("protect_top_n_len3":null,"strategy":null},"input_chars":"","leading_chars":"","max_code_length":4,)"
            R"("punct_commit":null,"short_code_yield_level":null,"show_code_hint":null,"single_code_complete":null,)"
            R"("single_code_input":null,"top_code_commit":null,"z_key_action":"","z_key_repeat":null},)"
            R"("mixed":{"primary_schema":"","secondary_schema":""},"pinyin":{"scheme":"","shuangpin":{"layout":""}},)"
            R"("type":"codetable"},"key_actions":{"comma":"temp_english","semicolon":"temp_pinyin"},)"
            R"("overlay":{"candidate_layout":"horizontal","comment_template_vertical":"","kind":"emoji",)"
            R"("show_all_on_enter":false},)"
            R"("schema":{"author":"","description":"","hidden":true,"icon_label":"","id":"s","name":"名\"字\\",)"
            R"("version":""},"weight_spec":{"max":0,"median":-1,"min":0,"mode":"log","target":0}})");
}

// Overlay is set before encoder, yet encoder comes first in the dump, as the keys are sorted.
TEST(SchemaJson, MemberWritersAndNonFiniteHalfLife) {
  nlohmann::json object = nlohmann::json::object();
  ASSERT_TRUE(serialize_overlay_field(object, OverlaySpec{}));
  ASSERT_TRUE(serialize_encoder_field(object, std::nullopt));
  EXPECT_EQ(object.dump(),
            R"({"encoder":null,"overlay":{"candidate_layout":"follow","kind":"","show_all_on_enter":false}})");

  Schema schema;
  for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // Looks at the stored node and not at dumped text: dump() prints a non-finite number as null
    // anyway, so text could not show that the value was really stored as null.
    schema.engine.codetable.frequency = CodeTableFrequencySpec{.half_life = value};
    EXPECT_TRUE(serialize_schema(schema)->at("engine").at("codetable").at("frequency").at("half_life").is_null());
  }
}

}  // namespace
}  // namespace kavelune::scheme
