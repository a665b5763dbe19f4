/*
 * Compares the registered configuration keys with the fields of a real Config, then tests reading,
 * checking, formatting and flattening values. The model side comes from walking the record
 * descriptors recursively into a map by dotted key, which is matched with the registry in both
 * directions. The default configuration is serialized, flattened and sent through the value check,
 * tying the registry to what the writer produces. The remaining tests are mostly tables of cases
 * with the exact text or error expected, so a changed message or kind name shows up here. The
 * tests share no state and can run in any order.
 */
#include "kavelune/config/config_registry.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavelune/base/toml.h"
#include "kavelune/config/config.h"
#include "kavelune/config/config_fields.h"
#include "kavelune/config/config_testing.h"
#include "kavelune/config/config_write.h"

namespace kavelune::config {
namespace {

using K = ConfigValueKind;

// One model field reduced to what the comparison with the registry needs; its value is not kept.
struct ModelLeaf {
  FieldKind kind;
  std::vector<std::string_view> enum_names;  // enumeration fields only
};

// Every field of the model that is not a nested record, by dotted key.
void collect_model_leaves(const RecordDesc& desc, void* record, const std::string& prefix,
                          std::map<std::string, ModelLeaf>& out) {
  for (const FieldDesc& field : desc.fields) {
    // The empty prefix of the outermost call must not leave a leading dot: "" and "ui" give "ui",
    // then "ui" and "candidate" give "ui.candidate".
    const std::string key = prefix.empty() ? std::string(field.key) : prefix + "." + std::string(field.key);
    // The reference points into `record`, so the caller has to pass a live object even though only
    // kinds and names are collected.
    FieldRef ref = field.ref(record);
    // A nested record is descended into and gets no entry itself, so the map can hold
    // "ui.candidate.per_page" but not "ui.candidate".
    if (const auto* nested = std::get_if<RecordRef>(&ref)) {
      collect_model_leaves(*nested->desc, nested->record, key, out);
      continue;
    }
    ModelLeaf leaf{field.kind, {}};
    if (const auto* e = std::get_if<EnumRef>(&ref)) leaf.enum_names.assign(e->names.begin(), e->names.end());
    out.emplace(key, std::move(leaf));
  }
}

// Says whether a registry kind may describe a model field. Integer widths all map to int_ and both
// float widths to float_, so range limits of the narrower types are not expressed by the kind.
bool compatible(FieldKind field, K key) {
  switch (field) {
    case FieldKind::boolean: return key == K::bool_;
    case FieldKind::u64:
    case FieldKind::usize:
    case FieldKind::u32:
    case FieldKind::i32: return key == K::int_;
    case FieldKind::f32:
    case FieldKind::f64: return key == K::float_;
    // A field stored as plain text may still be registered with a fixed set of choices. The
    // reverse does not hold: an enumeration field must be registered as enum_.
    case FieldKind::string: return key == K::string || key == K::enum_;
    case FieldKind::optional_string: return key == K::string;
    case FieldKind::string_list: return key == K::string_list;
    case FieldKind::enumeration: return key == K::enum_;
    case FieldKind::string_map:
    case FieldKind::string_list_map: return key == K::map;
    case FieldKind::record_list:
    case FieldKind::kept_values: return key == K::array;
    case FieldKind::record: return false;
  }
  // Reached only for a value outside the listed enumerators; without it control would run off the
  // end of a non-void function.
  return false;
}

TEST(ConfigKeyRegistry, NamesModelFieldsWithCompatibleKinds) {
  Config config;
  std::map<std::string, ModelLeaf> leaves;
  collect_model_leaves(record_desc<Config>(), &config, "", leaves);

  const auto registry = config_key_registry();
  // The size is pinned here and in KeepsTheListedOrder, so adding or removing a key means changing
  // both numbers.
  EXPECT_EQ(registry.size(), 242u);
  std::set<std::string_view> keys;
  for (const ConfigKeySpec& spec : registry) {
    EXPECT_TRUE(keys.insert(spec.key).second) << "twice: " << spec.key;
    const auto leaf = leaves.find(std::string(spec.key));
    // Reported without stopping the test, so one run lists all unknown keys; the `continue` keeps
    // the end iterator from being dereferenced below.
    if (leaf == leaves.end()) {
      ADD_FAILURE() << spec.key << " names no field of the model";
      continue;
    }
    EXPECT_TRUE(compatible(leaf->second.kind, spec.kind)) << spec.key;
    // Checks both directions: an enum key needs choices, and a key of another kind must have none.
    EXPECT_EQ(spec.kind == K::enum_, !spec.choices.empty()) << spec.key;
    // A typed enumeration reads only its own names, so the choices must be exactly those.
    if (leaf->second.kind == FieldKind::enumeration) {
      // Vectors compare element by element, so the choices must also stand in the same order as
      // the model's names.
      EXPECT_EQ(std::vector<std::string_view>(spec.choices.begin(), spec.choices.end()), leaf->second.enum_names)
          << spec.key;
    }
  }

  std::set<std::string> without_key;
  for (const auto& [key, leaf] : leaves) {
    if (!keys.contains(key)) without_key.insert(key);
  }
  // A new model field fails here until it is registered or added to this list. With 242 distinct
  // keys that all name fields and these 7 left over, the model has 249 leaves.
  EXPECT_EQ(without_key, (std::set<std::string>{
                             "schema.special_modes",
                             "input.temp_english.comment_template_vertical",
                             "input.temp_english.comment_template_horizontal",
                             "input.temp_pinyin.comment_template_vertical",
                             "input.temp_pinyin.comment_template_horizontal",
                             "input.url.comment_template_vertical",
                             "input.url.comment_template_horizontal",
                         }));
}

TEST(ConfigKeyRegistry, KeepsTheListedOrder) {
  const auto registry = config_key_registry();
  // Must stop the test on a mismatch: index 241 below is the last of 242 entries, and indexing a
  // span is not bounds-checked.
  ASSERT_EQ(registry.size(), 242u);
  struct Case { std::size_t index; std::string_view key; };
  // Zero-based samples along the list. A key inserted at index 27 would leave 0 and 25 alone and
  // shift the samples from 30 on.
  for (const Case& c : std::initializer_list<Case>{{0, "schema.active"},
                                                   {25, "schema.english.frequency.enabled"},
                                                   {30, "schema.english.commit_space"},
                                                   {31, "schema.codetable.auto_phrase.enabled"},
                                                   {80, "schema.mix_modes"},
                                                   {188, "ui.comment_dicts"},
                                                   {241, "mobile.association.punct"}}) {
    EXPECT_EQ(registry[c.index].key, c.key) << c.index;
  }
}

// Whatever the defaults hold must be accepted back, or a settings program that sends the current
// value would be refused.
TEST(ConfigKeyRegistry, AcceptsEveryDefault) {
  const toml::table defaults = serialize_config_toml_value(Config{}).value();
  std::vector<std::pair<std::string, TomlValue>> flat;
  flatten_toml_table("", defaults, flat);
  // Holds pointers into `flat`, which must not grow or be destroyed while this map is in use.
  std::map<std::string, const TomlValue*> by_key;
  for (const auto& [key, value] : flat) by_key.emplace(key, &value);
  // Empty by default, and outside their choices on purpose: the empty text means "not set".
  const std::set<std::string_view> kEmptyNotAChoice = {"ui.font.render_mode", "debug.log_level"};
  for (const ConfigKeySpec& spec : config_key_registry()) {
    const auto found = by_key.find(std::string(spec.key));
    const toml::node* value = found != by_key.end() ? &found->second->node() : nullptr;
    if (value == nullptr) {
      // Maps and arrays are tables and arrays: flattening goes inside the non-empty ones.
      value = defaults.at_path(spec.key).node();
    }
    ASSERT_NE(value, nullptr) << spec.key;
    // Skipped only after the null check, so these two keys must still be present in the serialized
    // defaults.
    if (kEmptyNotAChoice.contains(spec.key)) continue;
    EXPECT_TRUE(check_config_value(spec.key, *value)) << spec.key;
  }
  EXPECT_TRUE(check_config_value("schema.pinyin.frequency.promote_prefix", toml::value<std::string>("")));
}

TEST(ConfigKeyRegistry, LooksKeysUpExactly) {
  EXPECT_TRUE(is_registered_config_key("schema.active"));
  EXPECT_FALSE(is_registered_config_key("Schema.active"));
  // A field of the model that has no registered key, so existing in the model is not enough.
  EXPECT_FALSE(is_registered_config_key("schema.special_modes"));
  // The table above registered keys is not itself a key; prefixes do not match.
  EXPECT_FALSE(is_registered_config_key("schema"));
  ASSERT_NE(find_config_key("ui.mode_indicator.style"), nullptr);
  EXPECT_EQ(find_config_key("ui.mode_indicator.style")->kind, K::enum_);
  EXPECT_EQ(config_value_kind_name(K::string_list), "string[]");
}

// Prints a value as a document with the single key v. The text also shows the type: the integer 15
// gives "v = 15", the float 1e3 gives "v = 1000.0". `visit` is needed because `insert` has to know
// the concrete node type.
std::string toml_text(const TomlValue& value) {
  toml::table holder;
  value.node().visit([&](const auto& n) { holder.insert("v", n); });
  std::ostringstream out;
  out << holder;
  return out.str();
}

// Booleans and numbers ignore surrounding spaces, while a string keeps them. A list is split at
// commas, trimmed and stripped of empty items, so " a , b,, c " gives three. "Full" is accepted
// for an enum key although it is not a choice: membership is left to check_config_value.
TEST(ParseConfigValue, ConvertsByKind) {
  struct Case { std::string_view key, text, want; };
  for (const Case& c : std::initializer_list<Case>{
           {"stats.enabled", " YES ", "v = true"},
           {"stats.enabled", "off", "v = false"},
           {"stats.enabled", "1", "v = true"},
           {"ui.candidate.per_page", "+15", "v = 15"},
           {"ui.candidate.per_page", "-0", "v = 0"},
           {"ui.candidate.per_page", " -9223372036854775808 ", "v = -9223372036854775808"},
           {"ui.candidate.font_size", "1e3", "v = 1000.0"},
           {"ui.candidate.font_size", "-0.5", "v = -0.5"},
           {"ui.theme.name", " dark ", "v = ' dark '"},
           {"ui.mode_indicator.style", "Full", "v = 'Full'"},
           {"ui.status.items", " a , b,, c ", "v = [ 'a', 'b', 'c' ]"},
           {"ui.status.items", " , ,", "v = []"},
           {"ui.status.items", "", "v = []"},
           {"keys.key_actions", R"({"z": "temp_pinyin"})", "[v]\nz = 'temp_pinyin'"},
           {"schema.mix_modes", "[{\"id\": \"m\"}] \n", "[[v]]\nid = 'm'"},
       }) {
    Result<TomlValue> value = parse_config_value(c.key, c.text);
    ASSERT_TRUE(value) << c.key << " " << c.text << ": " << value.error().message;
    EXPECT_EQ(toml_text(*value), c.want) << c.key << " " << c.text;
  }
}

// The integer case 9223372036854775808 is one above the int64 maximum, while its negative is
// accepted in the test above. 1e999 is beyond the range of a double. The 24-digit number does not
// fit 64 bits and arrives as a float, hence the kind named in its message.
TEST(ParseConfigValue, RefusesWhatTheKindCannotHold) {
  struct Case { std::string_view key, text, want; };
  for (const Case& c : std::initializer_list<Case>{
           {"nope", "1", "未登记的配置键"},
           {"stats.enabled", "2", "'2' 不是布尔值（true/false）"},
           {"stats.enabled", "", "'' 不是布尔值（true/false）"},
           {"ui.candidate.per_page", "+", "'+' 不是整数"},
           {"ui.candidate.per_page", "1e3", "'1e3' 不是整数"},
           {"ui.candidate.per_page", "+-1", "'+-1' 不是整数"},
           {"ui.candidate.per_page", "9223372036854775808", "'9223372036854775808' 不是整数"},
           {"ui.candidate.font_size", "inf", "'inf' 不是有限数字"},
           {"ui.candidate.font_size", "NaN", "'NaN' 不是有限数字"},
           {"ui.candidate.font_size", "1e999", "'1e999' 不是有限数字"},
           {"ui.candidate.font_size", "0x10", "'0x10' 不是有限数字"},
           // JSON of another kind (found by the fuzz target: a number for a map)
           {"input.punct.custom_mappings", "333333333333333333333333", "类型应为 table，实为 float"},
           {"keys.key_actions", "[1]", "类型应为 table，实为 array"},
           {"schema.mix_modes", R"({"id": "m"})", "类型应为 array，实为 table"},
       }) {
    Result<TomlValue> value = parse_config_value(c.key, c.text);
    ASSERT_FALSE(value) << c.key << " " << c.text;
    EXPECT_EQ(value.error().message, c.want);
  }
  // Compares only the start of the message, leaving the detail after the colon free to change.
  const auto starts = [](std::string_view key, std::string_view text, std::string_view prefix) {
    Result<TomlValue> value = parse_config_value(key, text);
    return !value && value.error().message.starts_with(prefix);
  };
  // Two failures are told apart: text that is not JSON, and JSON that cannot become a
  // configuration value, such as null or 2^64-1, which exceeds a signed 64-bit integer.
  EXPECT_TRUE(starts("keys.key_actions", R"({"a": "b"} stray)", "复杂值需为 JSON: "));
  EXPECT_TRUE(starts("keys.key_actions", "null", "无法转为配置值: "));
  EXPECT_TRUE(starts("schema.mix_modes", "[18446744073709551615]", "无法转为配置值: "));
  // Balanced brackets nested 100000 deep must come back as an ordinary error, not exhaust the
  // stack.
  EXPECT_TRUE(starts("schema.mix_modes", std::string(100000, '[') + std::string(100000, ']'), "无法转为配置值: "));
}

// An integer passes for a float key, but 3.0 is refused for an int key. One wrong element refuses
// a whole string list, with "array" as the actual kind. An enum key given a non-text reports
// "string" as expected, and NotAllowed is kept for texts outside the choices.
TEST(CheckConfigValue, ComparesKindsAndChoices) {
  using E = ConfigValueError;
  struct Case {
    std::string_view key;
    std::string_view toml;  // the value under v
    std::optional<E> want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"ui.mode_indicator.style", "'short'", std::nullopt},
           {"ui.mode_indicator.style", "'Full'", E{E::NotAllowed{"Full", {"short", "full", "none"}}}},
           {"ui.mode_indicator.style", "1", E{E::TypeMismatch{"string", "int"}}},
           {"ui.candidate.pager_bar_display", "''", std::nullopt},
           {"ui.font.render_mode", "''", E{E::NotAllowed{"", {"directwrite", "gdi"}}}},
           {"keys.key_actions", "[]", E{E::TypeMismatch{"table", "array"}}},
           {"keys.key_actions", "{ a = 1 }", std::nullopt},
           {"ui.candidate.font_size", "3", std::nullopt},
           {"ui.candidate.per_page", "3.0", E{E::TypeMismatch{"int", "float"}}},
           {"stats.enabled", "1979-05-27", E{E::TypeMismatch{"bool", "datetime"}}},
           {"ui.status.items", "[]", std::nullopt},
           {"ui.status.items", "['a', 1]", E{E::TypeMismatch{"string[]", "array"}}},
           {"ui.status.items", "'a'", E{E::TypeMismatch{"string[]", "string"}}},
           {"schema.mix_modes", "[1, 'a']", std::nullopt},
           {"schema.mix_modes", "{}", E{E::TypeMismatch{"array", "table"}}},
           {"schema.special_modes", "[]", E{E::UnregisteredKey{}}},
       }) {
    // A TOML document is a table, so the value is wrapped under v; `holder` owns the node passed
    // to the check.
    const toml::table holder = testing::parse_toml("v = " + std::string(c.toml));
    const auto checked = check_config_value(c.key, *holder.get("v"));
    if (c.want) {
      ASSERT_FALSE(checked) << c.key << " " << c.toml;
      EXPECT_EQ(checked.error(), *c.want) << c.key << " " << c.toml;
    } else {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a successful result.
      EXPECT_TRUE(checked) << c.key << " " << c.toml << ": " << fmt_config_value_error(checked.error());
    }
  }
}

TEST(CheckConfigValue, FormatsItsErrors) {
  using E = ConfigValueError;
  EXPECT_EQ(fmt_config_value_error(E{E::UnregisteredKey{}}), "未登记的配置键");
  EXPECT_EQ(fmt_config_value_error(E{E::TypeMismatch{"string", "int"}}), "类型应为 string，实为 int");
  // Value and choices are quoted, and a quote inside is escaped: Fu"ll prints as "Fu\"ll".
  EXPECT_EQ(fmt_config_value_error(E{E::NotAllowed{"Fu\"ll", {"short", "full", "none"}}}),
            R"(值 "Fu\"ll" 不在允许集合 ["short", "full", "none"])");
}

TEST(FlattenTomlTable, ListsLeavesInKeyOrder) {
  // The leaves are written in the order x, ui.comment_dicts, ui.candidate.per_page and must come
  // out reversed, which shows that key order decides and not the order in the text.
  const toml::table root = testing::parse_toml("x = {}\n[ui]\ncomment_dicts = []\n[ui.candidate]\nper_page = 5\n");
  std::vector<std::pair<std::string, TomlValue>> flat;
  flatten_toml_table("", root, flat);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[0].first, "ui.candidate.per_page");
  EXPECT_EQ(flat[0].second.node().value<int64_t>(), 5);
  EXPECT_EQ(flat[1].first, "ui.comment_dicts");
  EXPECT_TRUE(flat[1].second.node().is_array());
  EXPECT_EQ(flat[2].first, "x");
  EXPECT_TRUE(flat[2].second.node().is_table());

  // Flattening appends to the vector; without this the size below would be 4.
  flat.clear();
  // A value that is not a table is a leaf at once, and the prefix becomes its whole key.
  flatten_toml_table("p", toml::value<int64_t>(1), flat);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].first, "p");
}

}  // namespace
}  // namespace kavelune::config
