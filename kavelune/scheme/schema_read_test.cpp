// Both reading paths over hand-written fragments: refused values with their exact messages
// and key paths, the positional form, skipped keys and the positioned display.
#include "kavelune/scheme/schema_read.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include <gtest/gtest.h>

namespace kavelune::scheme {
namespace {

// Which reading path a refusal row is checked on. Rows marked loader or document cover inputs
// where the two paths differ: `candidate_layout = 1` is refused by both but with different
// messages, so it needs one row for each.
enum class On { both, loader, document };

// Picks the reading path from a flag, so a test can loop over {false, true} and hold both paths to
// the same expectations. False is the loader path, true the document path.
SchemaResult<Schema> read(std::string_view text, bool document) {
  return document ? schema_from_toml_text(text) : schema_from_tree_text(text);
}

// One refusal case. The path leaves out array positions: a bad `base_order` in the second
// `[[dictionaries]]` entry is still reported as `dictionaries.base_order`, so a row cannot tell
// which entry failed. The views point at string literals, which outlive the table.
struct Refused {
  std::string_view toml;
  std::string_view message;
  std::string_view path;  // dotted
  // A row that leaves this out claims that both paths give the same message and the same key path.
  On on = On::both;
};

// Runs one row over the paths it applies to and compares message, key path and presence of a
// position. The document text or a path tag goes into the failure output, because every row shares
// these same assertion lines.
void expect_refused(const Refused& c) {
  for (const bool document : {false, true}) {
    if ((c.on == On::loader && document) || (c.on == On::document && !document)) continue;
    auto got = read(c.toml, document);
    // A fatal failure here returns from this helper alone, which keeps `error()` from being called
    // on a result that holds a value. The caller's loop still goes on to the next row.
    ASSERT_FALSE(got) << c.toml << (document ? " (document)" : " (loader)");
    EXPECT_EQ(got.error().message, c.message) << c.toml << (document ? " (document)" : " (loader)");
    EXPECT_EQ(got.error().dotted_path(), c.path) << c.toml;
    // A refused value carries a position on the document path and none on the loader path. Syntax
    // errors are different: they are positioned on both, as the last test shows.
    EXPECT_EQ(got.error().position.has_value(), document) << c.toml;
  }
}

// The wording is compared in full, so changing a message in the reader means changing its rows
// here. A wrong kind gives "invalid type", while an integer outside the field's range gives
// "invalid value": 2147483648 is one above the i32 maximum, and -1 cannot be a usize.
// Whole-numbered floats such as 2.0 are still refused for integer fields.
TEST(SchemaRead, RefusesWrongKindsWithExactMessages) {
  // An error inside a list is reported at the list's own key: the 1 in `exclude_patterns = ["x",
  // 1]` gives `encoder.exclude_patterns`. The same holds for sections given by position, so
  // `codetable = [4, true]` fails on its second element but names just `engine.codetable`.
  for (const auto& c : std::initializer_list<Refused>{
           // scheme info and key actions
           {"[schema]\nversion = 2", "invalid type: integer `2`, expected a string", "schema.version"},
           {"[schema]\nversion = 2.0", "invalid type: floating point `2.0`, expected a string", "schema.version"},
           {"[schema]\nhidden = \"true\"", "invalid type: string \"true\", expected a boolean", "schema.hidden"},
           {"schema = \"x\"", "invalid type: string \"x\", expected struct SchemaInfo", "schema"},
           {"overlay = 1", "invalid type: integer `1`, expected struct OverlaySpec", "overlay"},
           {"key_actions = []", "invalid type: sequence, expected a map", "key_actions"},
           {"key_actions = { a = 1 }", "invalid type: integer `1`, expected a string", "key_actions.a"},
           {"schema = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", false, \"x\"]",
            "invalid length 8, expected fewer elements in array", "schema", On::loader},
           // dictionaries and weights
           {"dictionaries = {}", "invalid type: map, expected a sequence", "dictionaries"},
           {"dictionaries = [\"x\"]", "invalid type: string \"x\", expected struct DictSpec", "dictionaries"},
           {"[[dictionaries]]\nid = \"a\"\n[[dictionaries]]\nbase_order = 2147483648",
            "invalid value: integer `2147483648`, expected i32", "dictionaries.base_order"},
           {"[[dictionaries]]\nbase_order = 1.0", "invalid type: floating point `1.0`, expected i32",
            "dictionaries.base_order"},
           {"[[dictionaries]]\ndefault_weight = -2147483649",
            "invalid value: integer `-2147483649`, expected i32", "dictionaries.default_weight"},
           {"[[dictionaries]]\nenabled = \"yes\"", "invalid type: string \"yes\", expected a boolean",
            "dictionaries.enabled"},
           {"[[dictionaries]]\npath = 3", "invalid type: integer `3`, expected a string", "dictionaries.path"},
           {"[weight_spec]\nmedian = 1500.5", "invalid type: floating point `1500.5`, expected i64",
            "weight_spec.median"},
           {"[weight_spec]\nmedian = \"1500\"", "invalid type: string \"1500\", expected i64", "weight_spec.median"},
           {"weight_spec = true", "invalid type: boolean `true`, expected struct WeightSpec", "weight_spec"},
           {"weight_spec = [1, 2, 3, \"log\", 0, 9]", "invalid length 6, expected fewer elements in array",
            "weight_spec", On::loader},
           // encoder
           {"[encoder]\nmax_word_length = -1", "invalid value: integer `-1`, expected usize", "encoder.max_word_length"},
           {"[encoder]\nexclude_patterns = \"x\"", "invalid type: string \"x\", expected a sequence",
            "encoder.exclude_patterns"},
           {"[encoder]\nexclude_patterns = [\"x\", 1]", "invalid type: integer `1`, expected a string",
            "encoder.exclude_patterns"},
           {"[encoder.rules]\nformula = \"AaBb\"", "invalid type: map, expected a sequence", "encoder.rules"},
           {"[[encoder.rules]]\nlength_equal = -2", "invalid value: integer `-2`, expected usize",
            "encoder.rules.length_equal"},
           {"[[encoder.rules]]\nlength_equal = 2.0", "invalid type: floating point `2.0`, expected usize",
            "encoder.rules.length_equal"},
           {"[[encoder.rules]]\nlength_in_range = 3", "invalid type: integer `3`, expected a sequence",
            "encoder.rules.length_in_range"},
           {"[[encoder.rules]]\nlength_in_range = [2, -1]", "invalid value: integer `-1`, expected usize",
            "encoder.rules.length_in_range"},
           {"[[encoder.rules]]\nformula = false", "invalid type: boolean `false`, expected a string",
            "encoder.rules.formula"},
           {"encoder = { rules = [\"x\"] }", "invalid type: string \"x\", expected struct EncoderRule", "encoder.rules"},
           // engine and code table
           {"engine = 1", "invalid type: integer `1`, expected struct EngineSpec", "engine"},
           {"[engine]\ntype = 1", "invalid type: integer `1`, expected a string", "engine.type"},
           {"[engine.codetable]\nmax_code_length = -1", "invalid value: integer `-1`, expected usize",
            "engine.codetable.max_code_length"},
           {"[engine.codetable]\nmax_code_length = 4.0", "invalid type: floating point `4.0`, expected usize",
            "engine.codetable.max_code_length"},
           {"[engine.codetable]\nmax_code_length = \"4\"", "invalid type: string \"4\", expected usize",
            "engine.codetable.max_code_length"},
           {"[engine.codetable]\ntop_code_commit = 1", "invalid type: integer `1`, expected a boolean",
            "engine.codetable.top_code_commit"},
           {"[engine.codetable]\nz_key_action = true", "invalid type: boolean `true`, expected a string",
            "engine.codetable.z_key_action"},
           {"[engine.codetable.frequency]\nhalf_life = \"3\"", "invalid type: string \"3\", expected f64",
            "engine.codetable.frequency.half_life"},
           {"[engine.codetable.frequency]\nprotect_top_n = -1", "invalid value: integer `-1`, expected usize",
            "engine.codetable.frequency.protect_top_n"},
           {"[engine]\ncodetable = \"x\"", "invalid type: string \"x\", expected struct CodeTableSpec",
            "engine.codetable"},
           {"[engine.codetable]\nfrequency = 1.5",
            "invalid type: floating point `1.5`, expected struct CodeTableFrequencySpec", "engine.codetable.frequency"},
           {"[engine]\ncodetable = [4, true]", "invalid type: boolean `true`, expected a string", "engine.codetable"},
           // pinyin, mixed, split-character
           {"[engine]\npinyin = \"x\"", "invalid type: string \"x\", expected struct PinyinSpec", "engine.pinyin"},
           {"[engine.pinyin.shuangpin]\nlayout = 1", "invalid type: integer `1`, expected a string",
            "engine.pinyin.shuangpin.layout"},
           {"[engine.pinyin]\nshuangpin = \"xiaohe\"", "invalid type: string \"xiaohe\", expected struct ShuangpinSpec",
            "engine.pinyin.shuangpin"},
           {"[engine]\nmixed = \"x\"", "invalid type: string \"x\", expected struct MixedSpec", "engine.mixed"},
           {"[engine]\nchaizi = true", "invalid type: boolean `true`, expected struct ChaiziSpec", "engine.chaizi"},
           // overlay and its layout choice
           {"[overlay]\nshow_all_on_enter = \"true\"", "invalid type: string \"true\", expected a boolean",
            "overlay.show_all_on_enter"},
           {"[overlay]\nkind = 1", "invalid type: integer `1`, expected a string", "overlay.kind"},
           {"[overlay]\ncandidate_layout = \"Vertical\"",
            "unknown variant `Vertical`, expected one of `follow`, `vertical`, `horizontal`", "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = \"\"", "unknown variant ``, expected one of `follow`, `vertical`, `horizontal`",
            "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = {}", "wanted exactly 1 element, found 0 elements", "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = { vertical = {}, follow = {} }",
            "wanted exactly 1 element, more than 1 element", "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = { sideways = {} }",
            "unknown variant `sideways`, expected one of `follow`, `vertical`, `horizontal`", "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = { horizontal = { a = 1 } }", "expected empty table", "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = { horizontal = [1] }", "expected empty array", "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = { horizontal = 1 }", "expected table, found integer",
            "overlay.candidate_layout"},
           {"[overlay]\ncandidate_layout = 1", "invalid type: unit variant, expected string only",
            "overlay.candidate_layout", On::loader},
           {"[overlay]\ncandidate_layout = 1", "wanted string or table", "overlay.candidate_layout", On::document},
           {"[overlay]\ncandidate_layout = [\"vertical\"]", "wanted string or table", "overlay.candidate_layout",
            On::document},
           // date-times: text on the loader path, a table to the document
           {"[schema]\nname = 1979-05-27", "invalid type: map, expected a string", "schema.name", On::document},
           {"weight_spec = 1979-05-27", "invalid type: string \"1979-05-27\", expected struct WeightSpec",
            "weight_spec", On::loader},
           {"dictionaries = 1979-05-27", "invalid type: map, expected a sequence", "dictionaries", On::document},
           {"key_actions = 1979-05-27T07:32:00Z", "invalid type: string \"1979-05-27T07:32:00Z\", expected a map",
            "key_actions", On::loader},
       }) {
    expect_refused(c);
  }
}

// Reading stops at the first failure, so the visiting order decides which of two bad keys is
// reported. `engine` is written first, but `dictionaries` sorts before it because 'd' is less than
// 'e'.
TEST(SchemaRead, SeveralWrongKeysReportTheFirstInEachPathsOrder) {
  constexpr std::string_view text = "engine = 1\ndictionaries = {}\n";
  EXPECT_EQ(schema_from_tree_text(text).error().dotted_path(), "dictionaries");  // byte order
  EXPECT_EQ(schema_from_toml_text(text).error().dotted_path(), "engine");        // as written
}

// An empty text is valid input, not an error. It leaves the optional sections without a value,
// which differs from a section that is present but has no keys.
TEST(SchemaRead, EmptyDocumentGivesEveryDefault) {
  for (const bool document : {false, true}) {
    auto got = read("", document);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, Schema{});
    EXPECT_FALSE(got->weight_spec || got->encoder || got->overlay);
  }
}

// Unknown keys are skipped at any depth, whatever their value, and key names are matched with
// case. `Schema` and `Hidden` are therefore unknown keys, and the text puts values under them that
// would show up in the result or be refused if they were matched.
TEST(SchemaRead, AcceptedFormsOnBothPaths) {
  constexpr std::string_view text = R"(
Schema = { schema = { id = "ignored" } }
unknown_root = [1, { a = 2 }]
[schema]
id = " wubi86 "
name = "五笔86"
Hidden = "skipped"
[engine]
type = "CodeTable"
codetable = { max_code_length = 0, auto_commit_min_len = 0, auto_phrase = { enabled = true }, frequency = {} }
pinyin.scheme = "shuangpin"
[engine.chaizi]
font_family = "Noto"
enabled = "not a field"
[[dictionaries]]
id = "main"
weight_spec = { median = 1 }
[[dictionaries]]
path = "extra.dict.yaml"
enabled = false
default_weight = 0
base_order = -2147483648
[weight_spec]
mode = "log"
odd = [1, { x = 2 }]
[encoder]
[key_actions]
semicolon = "a"
comma = "b"
[overlay]
comment_template_vertical = ""
layout = "vertical"
)";
  for (const bool document : {false, true}) {
    auto got = read(text, document);
    // The streamed text is evaluated just when the assertion fails, so `error()` is not called on
    // a result that holds a value.
    ASSERT_TRUE(got) << got.error().display();
    const Schema& s = *got;
    // Text is taken as written: the surrounding spaces stay.
    EXPECT_EQ(s.schema.id, " wubi86 ");
    EXPECT_EQ(s.schema.name, "五笔86");
    // `Hidden = "skipped"` would have been refused as a string where a boolean is expected if the
    // match ignored case.
    EXPECT_FALSE(s.schema.hidden);
    // The kind is checked but not the text, so an unusual spelling passes through unchanged.
    EXPECT_EQ(s.engine.type, "CodeTable");
    EXPECT_EQ(s.engine.codetable.max_code_length, 0u);
    EXPECT_EQ(s.engine.codetable.auto_commit_min_len, 0u);
    EXPECT_FALSE(s.engine.codetable.top_code_commit);
    // `frequency = {}` gives a present section filled with defaults, not an absent one.
    ASSERT_TRUE(s.engine.codetable.frequency);
    EXPECT_EQ(*s.engine.codetable.frequency, CodeTableFrequencySpec{});
    // The dotted key `pinyin.scheme` inside `[engine]` reaches the nested section just as a header
    // would.
    EXPECT_EQ(s.engine.pinyin.scheme, "shuangpin");
    EXPECT_EQ(s.engine.pinyin.shuangpin.layout, "");
    EXPECT_EQ(s.engine.chaizi, (ChaiziSpec{"", "", "Noto"}));
    ASSERT_EQ(s.dictionaries.size(), 2u);
    // The `weight_spec` written inside this entry is not a field of a dictionary, so it is skipped
    // and the entry equals one with just an id.
    EXPECT_EQ(s.dictionaries[0], (DictSpec{.id = "main"}));
    // -2147483648 is the lowest accepted value; the refusal table has -2147483649, one below it,
    // for another i32 field.
    EXPECT_EQ(s.dictionaries[1], (DictSpec{.path = "extra.dict.yaml", .enabled = false,
                                          .base_order = INT32_MIN, .default_weight = 0}));
    // Comparing the whole struct also shows that `median = 1` from the dictionary entry did not
    // leak into the root section.
    EXPECT_EQ(s.weight_spec, (WeightSpec{.mode = "log"}));
    // A bare `[encoder]` header is enough to make the section present. The comparison would fail
    // for an empty optional, which is what the empty document gives.
    EXPECT_EQ(s.encoder, EncoderSpec{});
    // The map is sorted by key, so `comma` comes first on both paths although `semicolon` is
    // written first.
    EXPECT_EQ(s.key_actions.begin()->first, "comma");
    ASSERT_TRUE(s.overlay);
    // An empty string that is written counts as a value, so it stays distinct from the horizontal
    // template, which has no key at all.
    EXPECT_EQ(s.overlay->comment_template_vertical, "");
    EXPECT_FALSE(s.overlay->comment_template_horizontal);
    // `layout` is not the field's key, so its "vertical" is skipped and the default choice
    // remains.
    EXPECT_EQ(s.overlay->candidate_layout, CandidateLayout::follow);
  }
}

// A section may be an array whose elements fill the fields in order; fields past its end keep
// their defaults. The forms mix freely: `engine` is an array here, yet its second element is a
// table with a named key.
TEST(SchemaRead, SectionsByPosition) {
  constexpr std::string_view text = R"(
schema = ["wubi86", "Wubi 86"]
engine = ["pinyin", { max_code_length = 5 }, ["shuangpin", ["xiaohe"]], ["a"], ["db", "font"]]
dictionaries = [["main", "Main", "", "main.dict.yaml", "table", true]]
weight_spec = [5000, 100000, 0, "log", 800]
encoder = [0, [], [[4, [], "AaAbBaBb"], [3]]]
overlay = ["x", true, "vertical"]
)";
  for (const bool document : {false, true}) {
    auto got = read(text, document);
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(got->schema, (SchemaInfo{.id = "wubi86", .name = "Wubi 86"}));
    EXPECT_EQ(got->engine.type, "pinyin");
    EXPECT_EQ(got->engine.codetable.max_code_length, 5u);
    EXPECT_EQ(got->engine.pinyin, (PinyinSpec{"shuangpin", {"xiaohe"}}));
    EXPECT_EQ(got->engine.mixed, (MixedSpec{"a", ""}));
    EXPECT_EQ(got->engine.chaizi, (ChaiziSpec{"db", "font", ""}));
    // The empty third element lands in a field between label and path and equals that field's
    // default, so the expected value does not list it. The sixth element, true, sets `default_`.
    EXPECT_EQ(got->dictionaries.at(0), (DictSpec{.id = "main", .label = "Main", .path = "main.dict.yaml",
                                                 .type = "table", .default_ = true}));
    // Five elements fill this section completely; the refusal table shows the loader turning down
    // a sixth.
    EXPECT_EQ(got->weight_spec, (WeightSpec{5000, 100000, 0, "log", 800}));
    ASSERT_TRUE(got->encoder);
    // The one-element rule `[3]` sets just the first field, leaving an empty range and an empty
    // formula.
    EXPECT_EQ(got->encoder->rules,
              (std::vector<EncoderRule>{{4, {}, "AaAbBaBb"}, {3, {}, ""}}));
    EXPECT_EQ(got->overlay, (OverlaySpec{.kind = "x", .show_all_on_enter = true,
                                         .candidate_layout = CandidateLayout::vertical}));
  }
  // Surplus elements: refused by the loader (see the refusal table), ignored by the document.
  auto eight = schema_from_toml_text("schema = [\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", true, \"x\"]");
  ASSERT_TRUE(eight);
  // The seventh element fills `hidden` and the eighth is dropped.
  EXPECT_TRUE(eight->schema.hidden);
}

// Covers the loader's conversions between kinds and the limits of its checks. The date-time case
// at the end uses the document path, where the same kind of value reads differently.
TEST(SchemaRead, ValuesAcrossKinds) {
  auto got = schema_from_tree_text(R"(
[schema]
name = 1979-05-27
[engine.codetable.frequency]
half_life = 30
[encoder]
max_word_length = 9223372036854775807
[[encoder.rules]]
length_in_range = [2, 3, 4]
[overlay]
candidate_layout = { horizontal = [] }
)");
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_EQ(got->schema.name, "1979-05-27");
  // An integer is accepted for a floating point field, giving 30.0. The reverse is refused, as
  // with `max_code_length = 4.0`.
  EXPECT_EQ(got->engine.codetable.frequency->half_life, 30.0);
  // The largest integer TOML must support, 2^63 - 1, reaches the unsigned field unchanged.
  EXPECT_EQ(got->encoder->max_word_length, 9223372036854775807u);
  // Three elements are kept as given: the reader does not insist on a pair, so code using this
  // list cannot assume two entries.
  EXPECT_EQ(got->encoder->rules.at(0).length_in_range, (std::vector<uint64_t>{2, 3, 4}));
  // A choice may be written as a one-key table whose value is an empty table or an empty array.
  // With `[1]` instead, it is refused as "expected empty array".
  EXPECT_EQ(got->overlay->candidate_layout, CandidateLayout::horizontal);

  auto nan = schema_from_tree_text("[engine.codetable.frequency]\nhalf_life = nan");
  ASSERT_TRUE(nan);
  // NaN compares unequal to itself, so an equality check could not confirm it.
  EXPECT_TRUE(std::isnan(*nan->engine.codetable.frequency->half_life));

  // The document presents a date-time as a one-key table: a section of defaults, a map entry.
  auto doc = schema_from_toml_text("weight_spec = 1979-05-27\nkey_actions = 1979-05-27");
  ASSERT_TRUE(doc);
  // The date-time's single key is not a field of this section, so it is skipped and a present
  // section of defaults results. The loader sees text here and refuses it.
  EXPECT_EQ(doc->weight_spec, WeightSpec{});
  // A map accepts any key, so the internal date-time key turns up as an ordinary entry instead of
  // being skipped.
  EXPECT_EQ(doc->key_actions, (std::map<std::string, std::string>{{"$__toml_private_datetime", "1979-05-27"}}));
}

// Pins the layout of both display forms down to the last line feed. The plain form names the key
// path; the positioned one shows the source line instead.
TEST(SchemaRead, DisplayForms) {
  auto loader = schema_from_tree_text("[engine.codetable]\nmax_code_length = -1\n");
  EXPECT_EQ(loader.error().display(),
            "invalid value: integer `-1`, expected usize\nin `engine.codetable.max_code_length`\n");
  // With an empty key path there is no "in" line, just the message and its line feed.
  EXPECT_EQ(SchemaReadError{"m"}.display(), "m\n");

  auto document = schema_from_toml_text("[schema]\nid = \"x\"\nname = \"名\"\n\n\n\n\n\n\n[engine.codetable]\nmax_code_length = -12\n");
  // The line number has two digits, so the bars on the unnumbered lines are indented by three
  // spaces to stay aligned. `max_code_length = ` takes 18 characters, which puts the value at
  // column 19, and three carets cover `-12`.
  EXPECT_EQ(document.error().display(),
            "TOML parse error at line 11, column 19\n"
            "   |\n"
            "11 | max_code_length = -12\n"
            "   |                   ^^^\n"
            "invalid value: integer `-12`, expected usize\n");

  // Columns count characters, not bytes.
  auto wide = schema_from_toml_text("schema = { name = \"名\", hidden = 1 }");
  ASSERT_TRUE(wide.error().position);
  // The 1 is the 33rd character. Counting UTF-8 bytes would give 35, since 名 takes three.
  EXPECT_EQ(wide.error().position->column, 33u);

  // `candidate_layout = { ` takes 21 characters, so the error points at the inner key rather than
  // at the start of the table.
  auto layout = schema_from_toml_text("[overlay]\ncandidate_layout = { sideways = {} }\n");
  EXPECT_EQ(layout.error().position->column, 22u);  // the key that names no choice
}

// Parsing comes before reading, so a repeated key fails even when it is an unknown one that the
// reader would skip. This also gives the loader path a position, which its errors about values
// lack.
TEST(SchemaRead, SyntaxErrorsArePositioned) {
  for (const bool document : {false, true}) {
    auto got = read("a = 1\na = 2\n", document);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "duplicate key `a` in document root");
    ASSERT_TRUE(got.error().position);
    EXPECT_EQ(got.error().position->line, 2u);
  }
  // The message names the table that holds the repeated key, where the case above says "document
  // root".
  EXPECT_EQ(read("[engine]\ntype = \"a\"\ntype = \"b\"\n", true).error().message,
            "duplicate key `type` in table `engine`");
  // The text breaks off inside an array. Just the start of the block is compared, so the exact
  // column is left open.
  EXPECT_TRUE(read("x = [", false).error().display().starts_with("TOML parse error at line 1, column "));
}

}  // namespace
}  // namespace kavelune::scheme
