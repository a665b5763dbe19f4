/*
 * Checks the in-place rewriting of theme documents by comparing trees, not text. Input and wanted
 * result are both written as TOML and go through the same parser, so a row may spell its result
 * with dotted keys or inline tables, whichever is shorter. The table of rows covers the move of
 * root keys into `views` and the expansion of short forms. A separate test covers a root that is
 * no table. Nothing is shared between rows, since each one parses its own document.
 */
#include "kavelune/theme/theme_normalize.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kavelune/base/toml.h"
#include "kavelune/theme/theme_testing.h"

namespace kavelune::theme {
namespace {

using testing::parse;

// Renders a table as TOML text for the failure message; the comparison itself never looks at this
// text.
std::string shown(const toml::table& t) {
  std::ostringstream out;
  out << t;
  return out.str();
}

// The move depends on whether a root key outside the document keys is present. With `views` and
// `meta` alone nothing moves, and the string background inside `views` stays a string. Once there
// is such a key, the old `views` table is lost: `views.item = {}` beside `Meta = 1` leaves
// `views.Meta = 1`. Key names are case-sensitive, which is why `Meta` moves and `meta` does not.
TEST(NormalizeThemeTable, MovesTheFlatLayoutIntoViewsAndExpandsShortForms) {
  struct Case {
    std::string_view name, input, want;
  };
  // Several rows fix which value wins. An outer `radius = 6` replaces `border.radius = 2` but
  // keeps `width = 1`, and it replaces a border that is a string altogether. Edges written `[4,
  // 8]` mean top and bottom 4, right and left 8, while three values match no short form and pass
  // through. A light and dark pair becomes the `color` of a fill, extra keys included, unless
  // `gradient` stands beside it. A numeric fill is dropped, yet the sibling `shape` still makes a
  // fill table.
  for (const Case& c : std::initializer_list<Case>{
           {"flat slot", "candidate_list.margin = 2", "views.candidate_list.margin = { top = 2, right = 2, bottom = 2, left = 2 }"},
           {"views replaced", "views.item = {}\nMeta = 1\n[colors]\nx = '#fff'", "views.Meta = 1\ncolors.x = '#fff'"},
           {"document keys only", "views.item.background = '#fff'\nmeta.name = 'a'",
            "views.item.background = '#fff'\nmeta.name = 'a'"},
           {"fill string", "item.background = '#fff'", "views.item.background = { color = '#fff' }"},
           {"fill with shape", "item = { background = '#fff', shape = 'circle' }",
            "views.item.background = { color = '#fff', shape = 'circle' }"},
           {"pair fill", "item.background = { light = 'a', dark = 'b', x = 1 }",
            "views.item.background.color = { light = 'a', dark = 'b', x = 1 }"},
           {"pair beside gradient", "item.background = { light = 'a', dark = 'b', gradient = {} }",
            "views.item.background = { light = 'a', dark = 'b', gradient = {} }"},
           {"pair with shape inside", "item.background = { light = 'a', dark = 'b', shape = 's' }",
            "views.item.background.color = { light = 'a', dark = 'b', shape = 's' }"},
           {"bare number fill", "item = { background = 3, shape = 'c' }", "views.item.background = { shape = 'c' }"},
           {"radius", "item.radius = 6", "views.item.border = { radius = 6 }"},
           {"radius over border", "item = { radius = 6, border = { radius = 2, width = 1 } }",
            "views.item.border = { radius = 6, width = 1 }"},
           {"radius over string border", "item = { radius = 6, border = '#fff' }", "views.item.border = { radius = 6 }"},
           {"edges unit", "item.padding = '4px'",
            "views.item.padding = { top = '4px', right = '4px', bottom = '4px', left = '4px' }"},
           {"edges pair", "item.padding = [4, 8]", "views.item.padding = { top = 4, right = 8, bottom = 4, left = 8 }"},
           {"edges four", "item.margin = [1, 2, 3, 4]", "views.item.margin = { top = 1, right = 2, bottom = 3, left = 4 }"},
           {"edges three", "item.margin = [1, 2, 3]", "views.item.margin = [1, 2, 3]"},
           {"shadow offset", "item.shadow = { offset = [2, 3, 9], offset_x = 7 }",
            "views.item.shadow = { offset_x = 2, offset_y = 3 }"},
           {"shadow offset one", "item.shadow.offset = [2]", "views.item.shadow = { offset_x = 2 }"},
           {"shadow offset number", "item.shadow.offset = 2", "views.item.shadow = {}"},
           {"position offset", "window.position_offset = [5, -5]", "views.window.position_offset = { x = 5, y = -5 }"},
           {"position offset one", "window.position_offset = [5]", "views.window.position_offset = [5]"},
           {"layers table dropped", "item.layers = { ref = 'a' }\nitem.gap = 1", "views.item.gap = 1"},
           {"layer slices", "item.layers = [{ slice = 3 }, 'x']",
            "views.item.layers = [{ slice = { top = 3, right = 3, bottom = 3, left = 3 } }, 'x']"},
           {"prev image slice", "item.prev_image.slice = [1, 2]",
            "views.item.prev_image.slice = { top = 1, right = 2, bottom = 1, left = 2 }"},
           {"fill image slice", "item.background.image.slice = 1",
            "views.item.background.image.slice = { top = 1, right = 1, bottom = 1, left = 1 }"},
           {"nested states", "item.selected.hover.padding = 1",
            "views.item.selected.hover.padding = { top = 1, right = 1, bottom = 1, left = 1 }"},
           {"toolbar modes", "toolbar.button = { chinese = { radius = 2 }, mode = { english = {} }, background = '#fff' }",
            "views.toolbar.button = { mode = { chinese = { border = { radius = 2 } } }, background = { color = '#fff' } }"},
           {"toolbar mode alone", "toolbar.button.mode.chinese.radius = 2", "views.toolbar.button.mode.chinese.radius = 2"},
           {"toolbar fills", "toolbar = { background = 'a', settings = { icon = 'b', hole = { light = 'c', dark = 'd' } }, grip = { radius = 1 } }",
            "views.toolbar = { background.color = 'a', settings = { icon.color = 'b', hole.color = { light = 'c', dark = 'd' } }, grip.border.radius = 1 }"},
           {"menu", "menu = { item = { padding = 4 }, min_width = 3 }",
            "views.menu = { item.padding = { top = 4, right = 4, bottom = 4, left = 4 }, min_width = 3 }"},
           {"slot string", "item = 'flat'", "views.item = 'flat'"},
           {"unknown key untouched", "other.padding = 4", "views.other.padding = 4"},
       }) {
    toml::table doc = parse(c.input);
    // The function takes a node, so the table is passed through its base class; the rewriting
    // shows up in `doc` because both names refer to one object.
    toml::node& node = doc;
    normalize_theme_table(node);
    const toml::table want = parse(c.want);
    // Table equality ignores the order in which keys were written but tells value types apart, so
    // an integer turned into a float would fail here.
    EXPECT_TRUE(doc == want) << c.name << ":\n" << shown(doc) << "\n--- want\n" << shown(want);
  }
}

TEST(NormalizeThemeTable, LeavesANonTableAlone) {
  toml::value<int64_t> number(3);
  // Bound to the base class so that the call sees a root whose type is not a table.
  toml::node& node = number;
  normalize_theme_table(node);
  EXPECT_EQ(number.get(), 3);
}

}  // namespace
}  // namespace kavelune::theme
