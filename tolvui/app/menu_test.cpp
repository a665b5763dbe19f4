// Menu items' optional columns (icon, description, trailing button, tone) and dragging a long
// menu's scroll bar.
#include <gtest/gtest.h>

#include "kavelune/ui/draw/fake_text.h"
#include "tolvui/app/headless.h"
#include "tolvui/tolvui_testing.h"

namespace tolvui {
namespace {

std::unique_ptr<TextSystem> menu_fake_text() {
  return std::make_unique<TextSystem>(kavelune::ui::draw::make_fake_text_backend());
}

// A null action is an empty std::function, so rows meant just for layout, painting or scrolling
// can leave it out.
MenuItem item(std::string label, std::function<void(EventContext&)> action = nullptr) {
  MenuItem m;
  m.label = std::move(label);
  m.action = std::move(action);
  return m;
}

// Moves the list into the shared, immutable form that both layout_menu_level and a menu request
// take, so a level can share ownership of its rows.
std::shared_ptr<const std::vector<MenuItem>> items_of(std::vector<MenuItem> v) {
  return std::make_shared<const std::vector<MenuItem>>(std::move(v));
}

TEST(MenuColumns, IconDescriptionAndTrailingShapeTheLevel) {
  TextSystem text(kavelune::ui::draw::make_fake_text_backend());
  // Lays the rows out at the origin with no minimum width and a window size of 0, meaning unknown,
  // so the differences below come from the columns alone.
  const auto width_of = [&](std::vector<MenuItem> v) { return layout_menu_level(items_of(std::move(v)), 0, 0, 0, 0, 0, text).width; };
  const std::string longer(40, 'x');  // wide enough that the 140 minimum does not hide the columns
  MenuItem with_icon = item(longer);
  with_icon.icon = "★";
  // Both menus have two rows with the same label, so the label's width cancels out; one row with
  // an icon is enough to widen the whole level.
  EXPECT_EQ(width_of({item(longer), with_icon}) - width_of({item(longer), item(longer)}), 26) << "the icon column";

  MenuItem trailing = item(longer);
  trailing.trailing = "✕";
  EXPECT_EQ(width_of({trailing}) - width_of({item(longer)}), 18 + 18) << "an 18 px button and its gap";
  MenuItem both = trailing;
  both.shortcut = "Alt+F4";
  MenuItem shortcut_only = item(longer);
  shortcut_only.shortcut = "Alt+F4";
  // The shortcut already stands in the trailing area, so the button adds its 18 and 8 more,
  // against 36 when it stands alone.
  EXPECT_EQ(width_of({both}) - width_of({shortcut_only}), 26) << "beside another trailing column: 8 more";

  MenuItem described = item("标签");
  described.description = std::string(60, 'y');
  const MenuLevel l = layout_menu_level(items_of({described, item("二")}), 0, 0, 0, 0, 0, text);
  // The 12 is kMenuPad above and below the rows, 6 each, giving 88 in total; the second row starts
  // at 52, below the top pad and the first row's 46.
  EXPECT_EQ(l.content_height, 46 + 30 + 12) << "a described row is 46 high";
  EXPECT_EQ(menu_row_top(l, 1), 6 + 46);
  EXPECT_GT(l.width, width_of({item("标签"), item("二")})) << "the description counts for the width";
  EXPECT_FALSE(l.has_icon_column);
}

TEST(MenuColumns, TrailingButtonRunsItsOwnActionNotTheItems) {
  int item_runs = 0, trailing_runs = 0;
  WindowState w(column().with_width(Length::fill()).with_height(Length::fill()), {}, menu_fake_text());
  HeadlessDriver d(w, 400, 300);
  d.frame();
  MenuItem m = item("最近的文件", [&](EventContext&) { ++item_runs; });
  m.trailing = "✕";
  m.trailing_action = [&](EventContext& ctx) {
    ++trailing_runs;
    ctx.show_toast({"已移除"});
  };
  const auto open = [&] { w.open_menu({items_of({m, item("其他")}), 20, 20, false}); };
  open();
  // A copy, because the trailing press closes the menus and a reference into levels would dangle.
  // Its coordinates serve the second half too, since the same rows are opened at the same place.
  const MenuLevel l = w.menus().levels[0];
  const int32_t row_y = l.y + menu_row_top(l, 0) + 10;
  // 20 in from the right edge lies within the button's columns, which run from 30 to 12 in; row_y
  // is 10 into a row 30 high.
  d.press(l.x + l.width - 20, row_y);
  d.release(l.x + l.width - 20, row_y);
  EXPECT_EQ(trailing_runs, 1);
  EXPECT_EQ(item_runs, 0);
  EXPECT_FALSE(w.menus().open()) << "the trailing press closes the menus";
  EXPECT_EQ(w.toasts().toasts.size(), 1u) << "and its outcome is applied";

  // The toast from the first half may still be up, but open menus get pointer input before toasts
  // do, so it can't take this press.
  open();
  d.press(l.x + 40, row_y);
  d.release(l.x + 40, row_y);
  EXPECT_EQ(item_runs, 1) << "elsewhere on the row the item itself";
  EXPECT_EQ(trailing_runs, 1);
}

TEST(MenuColumns, ToneColoursTheItemsTexts) {
  // Painted into a recording canvas: the label's colour is the tone's, unless disabled.
  UiTheme theme = *current_theme();
  MenuItem danger = item("删除");
  danger.tone = Tone::of(Tone::Kind::Danger);
  // Copies the danger tone too, so the second colour checks that being disabled wins over a tone.
  MenuItem off = danger;
  off.enabled = false;
  TextSystem text(kavelune::ui::draw::make_fake_text_backend());
  MenuState menus;
  menus.levels.push_back(layout_menu_level(items_of({danger, off, item("普通")}), 10, 10, 0, 400, 400, text));
  testing::RecordingCanvas canvas(text);
  paint_menus(menus, canvas, theme);
  std::vector<Colour> label_colours;
  for (const auto& op : canvas.ops) {
    if (op.name == "draw_text") label_colours.push_back(op.colour);
  }
  ASSERT_EQ(label_colours.size(), 3u);
  EXPECT_EQ(label_colours[0], theme.error);
  EXPECT_EQ(label_colours[1], theme.menu_disabled_text.value_or(theme.text_disabled));
  EXPECT_EQ(label_colours[2], theme.menu_text.value_or(theme.text_primary));
}

TEST(MenuColumns, MnemonicUnderlinesItsFirstMatchingCharacter) {
  auto text = testing::fixed_text();  // 13.5 px: a character 9.64 wide, measured rounded up
  MenuItem m = item("文件(F)");
  // Lower case here and a capital F in the label: the match has to ignore case.
  m.mnemonic = U'f';
  MenuState menus;
  menus.levels.push_back(layout_menu_level(items_of({m, item("无")}), 10, 10, 0, 400, 400, *text));
  testing::RecordingCanvas canvas(*text);
  paint_menus(menus, canvas, *current_theme());
  std::vector<testing::RecordingCanvas::Op> lines;
  for (const auto& op : canvas.ops) {
    if (op.name == "draw_line") lines.push_back(op);
  }
  ASSERT_EQ(lines.size(), 1u) << "only the item with a mnemonic";
  const MenuLevel& l = menus.levels[0];
  EXPECT_FLOAT_EQ(lines[0].rect.x, float(l.x + 12 + 29)) << "after the three characters before it";
  EXPECT_FLOAT_EQ(lines[0].rect.w, 10);
  // The top pad of 6, then 1, then 43 / 2, which integer division makes 21: the line lies 28 below
  // the level's top.
  EXPECT_FLOAT_EQ(lines[0].rect.y, float(l.y + 6 + 1 + (30 + 13) / 2));
}

TEST(MenuScrollbar, DraggingTheThumbScrollsAndCaptureLossEndsIt) {
  WindowState w(column().with_width(Length::fill()).with_height(Length::fill()), {}, menu_fake_text());
  HeadlessDriver d(w, 400, 400);
  d.frame();
  std::vector<MenuItem> many;
  // Forty rows of 30 and the two pads need 1212, far more than a window 400 high can show, so the
  // level must get a scroll bar.
  for (int i = 0; i < 40; ++i) many.push_back(item("项目 " + std::to_string(i)));
  w.open_menu({items_of(std::move(many)), 20, 20, false});
  const MenuLevel& l = w.menus().levels[0];
  ASSERT_GT(l.content_height, l.visible_height);
  const std::optional<MenuScrollbar> sb = menu_scrollbar(l);
  ASSERT_TRUE(sb);
  const int32_t scrollable = l.content_height - l.visible_height;
  const int32_t x = sb->track.x + 8, y0 = int32_t(sb->thumb_top) + 5;

  d.press(x, y0);
  EXPECT_EQ(w.menus().levels[0].scroll, 0) << "a press on the track activates nothing";
  EXPECT_TRUE(w.menus().open());
  // The thumb can travel the track's height less its own length, and that distance stands for the
  // whole scrollable range.
  const float per_px = float(scrollable) / (sb->track.h - sb->thumb);
  d.move(x + 30, y0 + 20);  // sideways off the bar: the drag goes on
  EXPECT_EQ(w.menus().levels[0].scroll, round_i32(20 * per_px));
  d.move(x, y0 + 5000);
  EXPECT_EQ(w.menus().levels[0].scroll, scrollable) << "clamped at the end";
  d.release(x, y0 + 5000);
  d.move(2, y0);  // off the menu: hovering there scrolls no row into view
  EXPECT_EQ(w.menus().levels[0].scroll, scrollable) << "the release ended the drag";

  // A press near the track's foot starts a new drag. The capture is then lost without a release,
  // and the later move up to the track's top must not scroll the level back.
  d.press(x, sb->track.y + sb->track.h - 3);
  EXPECT_TRUE(w.capture_lost()) << "a drag was active";
  d.move(2, sb->track.y);
  EXPECT_EQ(w.menus().levels[0].scroll, scrollable) << "and is over";
  EXPECT_FALSE(w.capture_lost());
}

}  // namespace
}  // namespace tolvui
