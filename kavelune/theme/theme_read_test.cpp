/*
 * Exercises the typed reading of theme documents through its public functions, with TOML literals
 * as input. Most tests wrap one value in a one-key document, read it, and compare either the
 * resulting record or the exact error message and key path. The cases move from single values to
 * records written as arrays, records written as tables, and whole documents. The message texts and
 * the order in which errors are found are part of what is pinned, so rewording a message or
 * reordering the fields of a record shows up here.
 */
#include "kavelune/theme/theme_read.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "kavelune/base/toml.h"
#include "kavelune/theme/theme_testing.h"

namespace kavelune::theme {
namespace {

using testing::parse;

// The value of `v` in a one-key document, so that any TOML value can be written inline.
toml::table doc(std::string_view value) { return parse("v = " + std::string(value)); }
// Returns a reference into the table, so the table must outlive its use. Tests either keep it in a
// local or finish the whole read within one expression. The key is dereferenced unchecked and
// therefore has to be there, as it is in every document made by `doc`.
const toml::node& value_of(const toml::table& t) { return *t.get("v"); }

// Short builders for the expected values, one for each unit kind.
Dimension dp(float v) { return {DimensionKind::Dp, v}; }
Dimension px(float v) { return {DimensionKind::Px, v}; }
Dimension pct(float v) { return {DimensionKind::Percent, v}; }

// Covers the accepted forms: bare numbers, strings with and without a suffix, and blanks around
// the text or before the suffix.
TEST(ReadDimension, AcceptsNumbersAndUnitSuffixes) {
  struct Case {
    std::string_view toml;
    Dimension want;
  };
  // The rows with less obvious results: 16777217 has no exact 32-bit float and reads as 16777216.
  // The ideographic space U+3000 is trimmed like an ordinary blank. `1e60` exceeds the float range
  // and reads as infinity. The infinity words work in any case and can carry a sign or a suffix.
  for (const Case& c : std::initializer_list<Case>{
           {"12", dp(12)},         {"'12'", dp(12)},          {"'12dp'", dp(12)},
           {"' 12 '", dp(12)},     {"12.5", dp(12.5)},         {"'12px'", px(12)},
           {"'12 px'", px(12)},    {"'50%'", pct(50)},         {"'50 %'", pct(50)},
           {"-4", dp(-4)},         {"'1e2'", dp(100)},         {"'+.5'", dp(0.5)},
           {"'7'", dp(7)},         {"'\u30001.5dp\u3000'", dp(1.5)}, {"16777217", dp(16777216)},
           {"'inf%'", pct(INFINITY)}, {"'-Infinity'", dp(-INFINITY)}, {"'1e60'", dp(INFINITY)},
       }) {
    // Held in a local because value_of returns a reference into it.
    const auto t = doc(c.toml);
    const auto got = read_dimension(value_of(t));
    // Stops the test here on failure, since the next line dereferences the result.
    ASSERT_TRUE(got) << c.toml << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.toml;
  }
  // Tested apart from the table because NaN compares unequal to itself, so EXPECT_EQ could never
  // pass.
  const auto nan = doc("'nan'");
  EXPECT_TRUE(std::isnan(read_dimension(value_of(nan))->value));
}

// The message quotes the text after the outer trim and before the suffix is cut: `' x% '` is
// reported as `x%`, and a text of blanks as nothing at all.
TEST(ReadDimension, NamesTheTrimmedTextWhenItDoesNotParse) {
  struct Case {
    std::string_view toml, message;
  };
  // The prefix shows which suffix was recognised. `12PX` gets the plain one because suffixes are
  // lower case, and `dp` has no prefix of its own. The last three rows are values that are neither
  // number nor string, a date among them, and share one message.
  for (const Case& c : std::initializer_list<Case>{
           {"'12PX'", "bad dimension: 12PX"},      {"'12 pt'", "bad dimension: 12 pt"},
           {"''", "bad dimension: "},              {"'   '", "bad dimension: "},
           {"'%'", "bad percent dimension: %"},    {"'px'", "bad px dimension: px"},
           {"'dp'", "bad dimension: dp"},          {"'1,5'", "bad dimension: 1,5"},
           {"' x% '", "bad percent dimension: x%"}, {"'0x10'", "bad dimension: 0x10"},
           {"'1.2.3'", "bad dimension: 1.2.3"},    {"'1e'", "bad dimension: 1e"},
           {"true", "dimension must be number or string"},
           {"[1, 2]", "dimension must be number or string"},
           {"1979-05-27", "dimension must be number or string"},
       }) {
    const auto t = doc(c.toml);
    const auto got = read_dimension(value_of(t));
    // error() may be used only on a failed result, so a read that succeeds has to end the test
    // here.
    ASSERT_FALSE(got) << c.toml;
    EXPECT_EQ(got.error().message, c.message) << c.toml;
  }
}

// Checks the stored value and both modes together, because the fallback between sides is visible
// only through pick_for_mode.
TEST(ThemeColor, ReadsEveryValueAndPicksASideWithFallback) {
  struct Case {
    std::string_view toml;
    ThemeColor want;
    // What the light and the dark mode should pick; nullopt means that neither side has a colour.
    std::optional<std::string> light, dark;
  };
  // A table always reads as a pair, even when it is empty or holds unrelated keys, and then there
  // is nothing to pick. A number or an array reads as a single empty text instead, so both modes
  // pick an empty string rather than nothing. The two outcomes must stay distinct.
  for (const Case& c : std::initializer_list<Case>{
           {"'#fff'", std::string("#fff"), "#fff", "#fff"},
           {"{ light = 'a' }", LightDark{"a", std::nullopt}, "a", "a"},
           {"{ light = 1, dark = 'b' }", LightDark{std::nullopt, "b"}, "b", "b"},
           {"{ light = 'a', dark = 'b', x = 1 }", LightDark{"a", "b"}, "a", "b"},
           {"{}", LightDark{}, std::nullopt, std::nullopt},
           {"{ color = 'a' }", LightDark{}, std::nullopt, std::nullopt},
           {"5", std::string(), "", ""},
           {"[1]", std::string(), "", ""},
       }) {
    const auto t = doc(c.toml);
    const ThemeColor got = read_theme_color(value_of(t));
    EXPECT_EQ(got, c.want) << c.toml;
    EXPECT_EQ(pick_for_mode(got, false), c.light) << c.toml;
    EXPECT_EQ(pick_for_mode(got, true), c.dark) << c.toml;
  }
}

// Uses fields of a view node to reach the string, integer, float, boolean and sequence readers,
// which have no public function of their own.
TEST(ValueForms, StringsIntegersFloatsAndBooleans) {
  struct Case {
    std::string_view node;  // a view node table
    std::string_view error;  // empty: reads
  };
  // The conversions go one way: an integer is accepted where a float is expected, while `14.0` is
  // refused for an i32 field although it is whole. A date-time is accepted as a string. The
  // integer limit is checked on both sides, 2147483647 reading and 2147483648 failing. Errors
  // inside a sequence name the sequence's key and no index.
  for (const Case& c : std::initializer_list<Case>{
           {"{ font_family = 1979-05-27T07:32:00Z }", ""},
           {"{ font_family = 3 }", "invalid type: integer `3`, expected a string at `font_family`"},
           {"{ font_size = 2147483647 }", ""},
           {"{ font_size = 2147483648 }", "invalid value: integer `2147483648`, expected i32 at `font_size`"},
           {"{ font_size = 14.0 }", "invalid type: floating point `14.0`, expected i32 at `font_size`"},
           {"{ height_ratio = 1 }", ""},
           {"{ height_ratio = '0.5' }", "invalid type: string \"0.5\", expected f32 at `height_ratio`"},
           {"{ enabled = 'true' }", "invalid type: string \"true\", expected a boolean at `enabled`"},
           {"{ labels = 'a' }", "invalid type: string \"a\", expected a sequence at `labels`"},
           {"{ labels = ['a', 2] }", "invalid type: integer `2`, expected a string at `labels`"},
           {"{ layers = { ref = 'a' } }", "invalid type: map, expected a sequence at `layers`"},
           {"{ layers = ['a.png'] }", "invalid type: string \"a.png\", expected struct ViewImage at `layers`"},
       }) {
    const auto t = doc(c.node);
    const auto got = read_view_node(value_of(t));
    if (c.error.empty()) {
      EXPECT_TRUE(got) << c.node << ": " << got.error().message;
    } else {
      ASSERT_FALSE(got) << c.node;
      EXPECT_EQ(got.error().message, c.error) << c.node;
    }
  }
  // The rows above check only that reading succeeds; this one looks at converted values. The
  // date-time becomes its TOML text and the integer 1 becomes 1.0f.
  const auto t = doc("{ font_family = 1979-05-27T07:32:00Z, height_ratio = 1, font_size = 16777217 }");
  const auto node = read_view_node(value_of(t));
  EXPECT_EQ(node->font_family, "1979-05-27T07:32:00Z");
  EXPECT_EQ(node->height_ratio, 1.0f);
}

// One reader per record, over a node; the error message or empty.
using ReadFn = std::function<std::string(const toml::node&)>;
// The readers return different result types, so they cannot share one function pointer type.
// Taking the function as a template argument gives each its own lambda, which keeps just the
// message, and all of them fit in one ReadFn.
template <auto Read>
ReadFn reader() {
  return [](const toml::node& n) -> std::string {
    auto r = Read(n);
    return r ? std::string() : r.error().message;
  };
}

// Writes the first `count` values as a TOML array. Past the end of the list it appends `{}`, which
// is how the rows with too many elements are made: the four fill values with count 5 end in one
// extra `{}`. With an empty list every element is `{}`, and count 0 gives `[]`.
std::string array_of(const std::vector<std::string_view>& all, size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += i < all.size() ? all[i] : std::string_view("{}");
  }
  return out + "]";
}

// Suitable values for every field in declared order.
const std::vector<std::string_view> kNodeFields = {
    "{}", "{}", "{}", "{}", "'f'", "1", "1", "'#fff'", "[]", "[]", "{}", "{}", "1", "1", "1", "true",
    "1", "1", "1.0", "{}", "{}", "'<'", "'>'", "1", "1", "1", "{}", "{}", "{}"};
// One valid value for each image field, in declared order. Inserting or moving a field in the
// record means changing this list too.
const std::vector<std::string_view> kImageFields = {"'a'", "'fit'", "{}", "1.0", "1", "'c'", "{}", "{}", "'#fff'", "'#000'"};
// Every field of the record accepts an empty table, so fifteen of them make a complete array.
const std::vector<std::string_view> kViewsFields(15, "{}");

// Runs each record at several array lengths: complete, cut off at points where the left-out fields
// do or do not have defaults, and too long.
TEST(ArrayForm, ATrailingFieldMayBeLeftOutOnlyWhenItHasARealDefault) {
  struct Case {
    std::string_view record;
    ReadFn read;
    // A reference, so the lists declared below must live until the loop has ended.
    const std::vector<std::string_view>& fields;
    size_t count;
    std::string_view error;  // empty: reads
  };
  // Valid values in declared order, as in the lists above. A wrong type here would produce a type
  // error in place of the expected length error.
  const std::vector<std::string_view> fill = {"'#f00'", "'circle'", "{}", "{}"};
  const std::vector<std::string_view> border = {"1", "'#f00'", "2", "'solid'"};
  const std::vector<std::string_view> stop = {"'#fff'", "0.5"};
  const std::vector<std::string_view> shadow = {"1", "1", "1", "1", "1", "1", "'#000'"};
  const std::vector<std::string_view> edges = {"1", "2", "3", "4"};
  const std::vector<std::string_view> sizes = {"1", "2"};
  const std::vector<std::string_view> button = {"{}", "'#fff'", "{}", "{}"};
  const std::vector<std::string_view> toolbar = {"{}", "{}", "1", "2", "3", "4", "5", "{}", "{}", "{}"};
  const std::vector<std::string_view> menu = {"{}", "{}", "{}", "120"};
  const std::vector<std::string_view> meta = {"'n'", "'1.0'", "'me'", "2"};
  const std::vector<std::string_view> behavior = {"18", "true", "true", "false", "600", "'left'"};
  const std::vector<std::string_view> gradient = {"'radial'", "45", "[]"};
  const std::vector<std::string_view> none;
  const auto node = reader<read_view_node>();
  // The number in a "too short" message is the index of the first left-out field without a
  // default. For ViewNode, counts 0 and 2 both report 4, since the fields before index 4 can be
  // defaulted; count 8 reports 10, since 8 and 9 are lists with an empty default. For
  // ToolbarButton, count 2 reports 3. In a "too long" message the number is the real size of the
  // array. ViewSize reads at lengths 0 and 1 because both of its fields have defaults.
  for (const Case& c : std::initializer_list<Case>{
           {"ViewNode", node, kNodeFields, 29, ""},
           {"ViewNode", node, kNodeFields, 0, "invalid length 4, expected struct ViewNode with 29 elements"},
           {"ViewNode", node, kNodeFields, 2, "invalid length 4, expected struct ViewNode with 29 elements"},
           {"ViewNode", node, kNodeFields, 8, "invalid length 10, expected struct ViewNode with 29 elements"},
           {"ViewNode", node, kNodeFields, 20, "invalid length 20, expected struct ViewNode with 29 elements"},
           {"ViewNode", node, kNodeFields, 30, "invalid length 30, expected fewer elements in array"},
           {"ViewFill", reader<read_view_fill>(), fill, 4, ""},
           {"ViewFill", reader<read_view_fill>(), fill, 0, "invalid length 0, expected struct ViewFill with 4 elements"},
           {"ViewFill", reader<read_view_fill>(), fill, 1, "invalid length 2, expected struct ViewFill with 4 elements"},
           {"ViewFill", reader<read_view_fill>(), fill, 2, "invalid length 2, expected struct ViewFill with 4 elements"},
           {"ViewFill", reader<read_view_fill>(), fill, 3, "invalid length 3, expected struct ViewFill with 4 elements"},
           {"ViewFill", reader<read_view_fill>(), fill, 5, "invalid length 5, expected fewer elements in array"},
           {"ViewBorder", reader<read_view_border>(), border, 4, ""},
           {"ViewBorder", reader<read_view_border>(), border, 3, "invalid length 3, expected struct ViewBorder with 4 elements"},
           {"ViewImage", reader<read_view_image>(), kImageFields, 10, ""},
           {"ViewImage", reader<read_view_image>(), kImageFields, 2, "invalid length 3, expected struct ViewImage with 10 elements"},
           {"ViewImage", reader<read_view_image>(), kImageFields, 5, "invalid length 8, expected struct ViewImage with 10 elements"},
           {"ViewImage", reader<read_view_image>(), kImageFields, 9, "invalid length 9, expected struct ViewImage with 10 elements"},
           {"ViewImage", reader<read_view_image>(), kImageFields, 11, "invalid length 11, expected fewer elements in array"},
           {"ViewGradient", reader<read_view_gradient>(), gradient, 0, ""},
           {"ViewGradient", reader<read_view_gradient>(), gradient, 1, ""},
           {"ViewGradientStop", reader<read_view_gradient_stop>(), stop, 1, ""},
           {"ViewGradientStop", reader<read_view_gradient_stop>(), stop, 0,
            "invalid length 0, expected struct ViewGradientStop with 2 elements"},
           {"ViewShadow", reader<read_view_shadow>(), shadow, 7, ""},
           {"ViewShadow", reader<read_view_shadow>(), shadow, 6, "invalid length 6, expected struct ViewShadow with 7 elements"},
           {"ViewEdges", reader<read_view_edges>(), edges, 4, ""},
           {"ViewEdges", reader<read_view_edges>(), edges, 2, "invalid length 2, expected struct ViewEdges with 4 elements"},
           {"ViewEdges", reader<read_view_edges>(), edges, 0, "invalid length 0, expected struct ViewEdges with 4 elements"},
           {"ViewEdges", reader<read_view_edges>(), edges, 5, "invalid length 5, expected fewer elements in array"},
           {"ViewPoint", reader<read_view_point>(), edges, 1, "invalid length 1, expected struct ViewPoint with 2 elements"},
           {"ViewSize", reader<read_view_size>(), sizes, 0, ""},
           {"ViewSize", reader<read_view_size>(), sizes, 1, ""},
           {"ViewSize", reader<read_view_size>(), edges, 3, "invalid length 3, expected fewer elements in array"},
           {"ToolbarButton", reader<read_toolbar_button>(), button, 4, ""},
           {"ToolbarButton", reader<read_toolbar_button>(), button, 0,
            "invalid length 1, expected struct ToolbarButton with 4 elements"},
           {"ToolbarButton", reader<read_toolbar_button>(), button, 1,
            "invalid length 1, expected struct ToolbarButton with 4 elements"},
           {"ToolbarButton", reader<read_toolbar_button>(), button, 2,
            "invalid length 3, expected struct ToolbarButton with 4 elements"},
           {"ToolbarButton", reader<read_toolbar_button>(), button, 5, "invalid length 5, expected fewer elements in array"},
           {"ToolbarSettings", reader<read_toolbar_settings>(), none, 0, ""},
           {"ToolbarSettings", reader<read_toolbar_settings>(), none, 4, "invalid length 4, expected fewer elements in array"},
           {"ToolbarModeStates", reader<read_toolbar_mode_states>(), none, 1, ""},
           {"ToolbarModeStates", reader<read_toolbar_mode_states>(), none, 3,
            "invalid length 3, expected fewer elements in array"},
           {"ToolbarViews", reader<read_toolbar_views>(), toolbar, 7, ""},
           {"ToolbarViews", reader<read_toolbar_views>(), toolbar, 0,
            "invalid length 2, expected struct ToolbarViews with 10 elements"},
           {"ToolbarViews", reader<read_toolbar_views>(), toolbar, 1,
            "invalid length 2, expected struct ToolbarViews with 10 elements"},
           {"MenuViews", reader<read_menu_views>(), menu, 4, ""},
           {"MenuViews", reader<read_menu_views>(), menu, 3, "invalid length 3, expected struct MenuViews with 4 elements"},
           {"MenuViews", reader<read_menu_views>(), menu, 5, "invalid length 5, expected fewer elements in array"},
           {"Views", reader<read_views>(), kViewsFields, 15, ""},
           {"Views", reader<read_views>(), kViewsFields, 14, "invalid length 14, expected struct Views with 15 elements"},
           {"Views", reader<read_views>(), kViewsFields, 5, "invalid length 10, expected struct Views with 15 elements"},
           {"Views", reader<read_views>(), kViewsFields, 16, "invalid length 16, expected fewer elements in array"},
           {"Meta", reader<read_meta>(), meta, 2, ""},
           {"Meta", reader<read_meta>(), meta, 5, "invalid length 5, expected fewer elements in array"},
           {"Behavior", reader<read_behavior>(), behavior, 6, ""},
           {"Behavior", reader<read_behavior>(), behavior, 5, "invalid length 5, expected struct Behavior with 6 elements"},
       }) {
    const std::string text = array_of(c.fields, c.count);
    const auto t = doc(text);
    // The reader gives an empty string on success, so one comparison covers both outcomes. The
    // generated array is printed because the row itself holds just a count.
    EXPECT_EQ(c.read(value_of(t)), c.error) << c.record << " " << text;
  }
}

// Marks single positions with distinct values to show which field each one lands in. Counting from
// 0, item is at 3, mode_label at 9, status at 10, toolbar at 13 and menu at 14. The toolbar is
// itself an array of seven, with height at index 2, and its three trailing fields are left to
// their defaults.
TEST(ArrayForm, FillsFieldsByPositionWithoutKeyPaths) {
  auto t = doc("[{}, {}, {}, { font_size = 1 }, {}, {}, {}, {}, {}, { font_size = 7 }, { font_size = 10 }, {}, {}, [{}, {}, 1, 2, 3, 4, 5], [{}, {}, {}, '30px']]");
  const auto views = read_views(value_of(t));
  ASSERT_TRUE(views) << views.error().message;
  EXPECT_EQ(views->candidate_list.font_size, std::nullopt);
  EXPECT_EQ(views->item.font_size, 1);
  EXPECT_EQ(views->mode_label.font_size, 7);
  EXPECT_EQ(views->status->font_size, 10);
  EXPECT_EQ(views->toolbar->height, dp(1));
  EXPECT_EQ(views->toolbar->button, ToolbarButton{});
  // Position 3 of the nested menu array, so a unit suffix survives two levels of array form.
  EXPECT_EQ(views->menu->min_width, px(30));

  // The failing value is in element 0 of the outer array, but the path starts at `margin`. The bad
  // element is also reported ahead of the trailing fields that this short array lacks.
  auto bad = doc("[{ margin = { top = 'x' } }]");
  const auto failed = read_views(value_of(bad));
  EXPECT_EQ(failed.error().key_path, (std::vector<std::string>{"margin", "top"}));
}

// Separates three situations: a key the record does not know, a known key with an empty table, and
// an absent key.
TEST(RecordTables, DefaultsUnknownKeysAndPresence) {
  // `Window = 3` would be a type error if it were read as a view, so the success below proves that
  // matching is exact and that unknown keys stay unread.
  auto t = doc("{ Window = 3, window-x = [1], misc = { deep = true }, window = {}, status = {}, toolbar = {},"
               "  menu = {} }");
  const auto views = read_views(value_of(t));
  ASSERT_TRUE(views) << views.error().message;
  EXPECT_EQ(views->window, ViewNode{});
  // An empty table makes the optional field present with default contents; the two expectations
  // that follow show that an absent key leaves it without a value.
  EXPECT_EQ(views->status, ViewNode{});
  EXPECT_EQ(views->tooltip, std::nullopt);
  EXPECT_EQ(views->toast, std::nullopt);
  EXPECT_EQ(views->toolbar, ToolbarViews{});
  EXPECT_EQ(views->menu, MenuViews{});

  // The same distinction one level down: `mode = {}` is present and default, and without the key
  // there is no mode.
  auto button = doc("{ mode = {} }");
  EXPECT_EQ(read_toolbar_button(value_of(button))->mode, ToolbarModeStates{});
  EXPECT_EQ(read_toolbar_button(value_of(doc("{}")))->mode, std::nullopt);

  // Neither `Ref` nor `disabled-tint` is taken as a spelling of the real field, so ref keeps
  // `a.png` and disabled_tint stays empty.
  auto image = doc("{ ref = 'a.png', Ref = 'b', disabled-tint = 'x', z = -3 }");
  const auto read = read_view_image(value_of(image));
  EXPECT_EQ(read->ref, "a.png");
  EXPECT_EQ(read->z, -3);
  EXPECT_EQ(read->disabled_tint, std::nullopt);
  EXPECT_EQ(read->opacity, std::nullopt);

  // A width written as text and a radius written as a number both read as dimensions. The empty
  // style is kept as a present, empty string.
  auto border = doc("{ width = '1px', radius = 6, style = '' }");
  const auto b = read_view_border(value_of(border));
  EXPECT_EQ(b->width, px(1));
  EXPECT_EQ(b->radius, dp(6));
  EXPECT_EQ(b->style, "");
  EXPECT_EQ(b->color, std::nullopt);
}

// Compares the message and the key path separately, since callers receive both.
TEST(RecordTables, ErrorsNameTheKeyPathAndTheFirstKeyInByteOrder) {
  struct Case {
    std::string_view toml;
    std::string_view message;
    std::vector<std::string> path;
  };
  // Several rows hold more than one bad value and depend on byte order: `candidate_list` is
  // reported before `window`, `enabled` before `font_size`, `button_width` before `height`, and
  // `gradient` before `shape`. Positions in a sequence are not in the path, so a bad layer is
  // reported at `item.layers.opacity`. A missing required field is named in the message, while the
  // path ends at the sequence that holds the record. A date given for a record is described as a
  // string.
  for (const Case& c : std::initializer_list<Case>{
           {"{ item.hover.hover.hover.font_size = 1.5 }",
            "invalid type: floating point `1.5`, expected i32 at `item.hover.hover.hover.font_size`",
            {"item", "hover", "hover", "hover", "font_size"}},
           {"{ window = 3, candidate_list = 'x' }",
            "invalid type: string \"x\", expected struct ViewNode at `candidate_list`",
            {"candidate_list"}},
           {"{ item = { font_size = 'a', enabled = 'b' } }",
            "invalid type: string \"b\", expected a boolean at `item.enabled`",
            {"item", "enabled"}},
           {"{ toolbar = { height = true, button_width = 'x' } }",
            "bad dimension: x at `toolbar.button_width`",
            {"toolbar", "button_width"}},
           {"{ toolbar.button.mode = 'x' }",
            "invalid type: string \"x\", expected struct ToolbarModeStates at `toolbar.button.mode`",
            {"toolbar", "button", "mode"}},
           {"{ toolbar = 3 }", "invalid type: integer `3`, expected struct ToolbarViews at `toolbar`", {"toolbar"}},
           {"{ menu = 1979-05-27 }", "invalid type: string \"1979-05-27\", expected struct MenuViews at `menu`",
            {"menu"}},
           {"{ item.background.gradient.stops = [{ pos = 1 }] }",
            "missing field `color` at `item.background.gradient.stops`",
            {"item", "background", "gradient", "stops"}},
           {"{ item.background = { shape = 3, gradient = 'g' } }",
            "invalid type: string \"g\", expected struct ViewGradient at `item.background.gradient`",
            {"item", "background", "gradient"}},
           {"{ item.layers = [{ opacity = '0.5' }] }",
            "invalid type: string \"0.5\", expected f32 at `item.layers.opacity`",
            {"item", "layers", "opacity"}},
           {"{ item.layers = [{ size = { w = 16.5 } }] }",
            "invalid type: floating point `16.5`, expected i32 at `item.layers.size.w`",
            {"item", "layers", "size", "w"}},
           {"{ window = 'flat' }", "invalid type: string \"flat\", expected struct ViewNode at `window`", {"window"}},
       }) {
    const auto t = doc(c.toml);
    const auto got = read_views(value_of(t));
    // The lines below read error(), which needs a failed result.
    ASSERT_FALSE(got) << c.toml;
    EXPECT_EQ(got.error().message, c.message) << c.toml;
    EXPECT_EQ(got.error().key_path, c.path) << c.toml;
  }
  // When the value passed in is itself wrong the path is empty, and the message ends without an `
  // at` part.
  EXPECT_EQ(read_views(value_of(doc("'x'"))).error().message, "invalid type: string \"x\", expected struct Views");
}

// Reads from the document root, where every table is optional: an empty document is a valid theme.
TEST(ReadTheme, TheDocumentAndItsSmallTables) {
  // The parsed table is a temporary that is gone after this statement. The checks that follow
  // still hold because a Theme owns what it read.
  const auto empty = read_theme(parse(""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->meta, Meta{});
  EXPECT_FALSE(empty->base || empty->colors || empty->views || empty->behavior);
  EXPECT_TRUE(empty->resources.empty());

  // Mixes the forms on purpose. meta is an array of two, so its last two fields take their
  // defaults; behavior holds just an unknown key; resources has a text, a pair and a number.
  const auto full = read_theme(parse(
      "base = 'b'\ncolors = 'none'\nmeta = ['Ink', '2']\nbehavior = { x = 1 }\n"
      "resources = { logo = 'a.png', bg = { light = 'l.png', dark = 'd.png' }, n = 3 }\n"));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->meta, (Meta{"Ink", "2", "", 0}));
  EXPECT_EQ(full->base, "b");
  // `colors` is stored without being interpreted, so a string is accepted there. It is a copy of
  // the node, which can be examined after the document is gone.
  EXPECT_TRUE(full->colors->is_string());
  EXPECT_EQ(full->behavior, Behavior{});
  EXPECT_EQ(full->resources.at("bg"), ThemeColor(LightDark{"l.png", "d.png"}));
  // A resource of an unsupported type does not fail the theme but becomes an empty text.
  EXPECT_EQ(full->resources.at("n"), ThemeColor(std::string()));

  struct Case {
    std::string_view toml, message;
  };
  // Failures in the small tables carry the path from the root. A resource entry cannot fail, so
  // the resources row has to make the table itself the wrong type.
  for (const Case& c : std::initializer_list<Case>{
           {"meta.order = 1.5", "invalid type: floating point `1.5`, expected i32 at `meta.order`"},
           {"meta.order = 3000000000", "invalid value: integer `3000000000`, expected i32 at `meta.order`"},
           {"behavior.font_size = '18'", "invalid type: string \"18\", expected i32 at `behavior.font_size`"},
           {"resources = 'a'", "invalid type: string \"a\", expected a map at `resources`"},
           {"base = 3", "invalid type: integer `3`, expected a string at `base`"},
       }) {
    const auto got = read_theme(parse(c.toml));
    ASSERT_FALSE(got) << c.toml;
    EXPECT_EQ(got.error().message, c.message);
  }
  // The order may be negative; the limit tested above is that of a signed 32-bit integer.
  EXPECT_EQ(read_theme(parse("meta.order = -4"))->meta.order, -4);
}

// All four values are of the wrong type, so any visiting order produces an error and the path
// alone shows which key came first. `item` sorts before menu, status and toast, although it was
// written last.
TEST(ReadTheme, KeysWrittenOutOfOrderAreVisitedInByteOrder) {
  // Written z..a; the error must name the key that sorts first, not the first one written.
  const auto got = read_views(parse("toast = 1\nstatus = 2\nmenu = 3\nitem = 4\n"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().key_path, std::vector<std::string>{"item"});
}

}  // namespace
}  // namespace kavelune::theme
