/*
 * Checks the menu's layout and placement as plain functions, then drives a whole menu with
 * commands, keys and simulated pointer input. In the driven tests a step is sent or delivered
 * first and takes effect in the pass() that follows, so state is read only after that. Outcomes
 * show up in the menu's levels and windows, and in the events that take() returns. The pointer
 * coordinates rely on the row geometry of main_menu() at scale 1, so a change to its items or to
 * the row heights moves the targets.
 */
#include "kavelune/ui/popup_menu.h"

#include <gtest/gtest.h>

#include "kavelune/ui/ui_testing.h"

namespace kavelune::ui {
namespace {

using testing::UiFixture;

// Only the first command byte is set, which is enough for the tests to tell picked items apart by
// comparing command[0].
MenuItem command_item(std::string label, uint8_t id, bool enabled = true, bool checked = false) {
  MenuItem item;
  item.label = std::move(label);
  item.command[0] = id;
  item.enabled = enabled;
  item.checked = checked;
  return item;
}
MenuItem separator() { return MenuItem{.kind = MenuItemKind::Separator}; }
MenuItem submenu(std::string label, std::vector<MenuItem> children) {
  return MenuItem{.label = std::move(label), .children = std::move(children), .kind = MenuItemKind::Submenu};
}

// Copy, a separator, a submenu, a disabled item and Close.
std::vector<MenuItem> main_menu() {
  // Item indexes count the separator: 0 copy, 1 separator, 2 submenu, 3 disabled, 4 close.
  // Highlights and hit indexes in the tests use this numbering.
  return {command_item("复制", 1), separator(),
          submenu("显示分类", {command_item("输入态", 10, true, true), command_item("窗口", 11),
                               submenu("更多", {command_item("甲", 20)})}),
          command_item("禁用", 3, false), command_item("关闭", 4)};
}

struct MenuFixture : UiFixture {
  PopupMenu& menu() { return *manager->popup_menu(); }
  // window_id indexes the window list without a bounds check, so the root window must exist before
  // this is called.
  platform::WindowId root() { return menu().window_id(0); }
  void show(int32_t x = 100, int32_t y = 100, MenuPlacement p = MenuPlacement::Below, std::vector<MenuItem> items = main_menu()) {
    // The point is passed as both anchor corners, giving an anchor of zero size.
    send(command::ShowMenu{std::move(items), x, y, x, y, p});
    pass();
  }
  void key(uint32_t vk) {
    send(command::MenuKey{vk});
    pass();
  }
  // at() throws when the level is not open, so a submenu that failed to open does not read past
  // the vector.
  std::optional<size_t> highlight(size_t level = 0) { return menu().state().levels.at(level).highlight; }
};

constexpr uint32_t kEnter = 0x0D, kEscape = 0x1B, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;

TEST(PopupMenuLayout, RowsSeparatorsCheckColumnAndMinimumWidth) {
  draw::TextEngine engine(draw::make_fake_text_backend(), 14);
  const MenuLook look = initial_menu_look(1);
  const MenuLevelLayout root = layout_menu_level(main_menu(), std::nullopt, look, 1, engine);
  // Widest: "显示分类" 56 + 12 + "›" 14, plus 2 x 12 padding; 4 px around; rows 27 high.
  EXPECT_EQ(root.width, 114);
  // From the top the rows span 4-31, separator 31-38, 38-65, 65-92 and 92-119, and the lower 4 px
  // make 123. The disabled row takes full height and keeps a hit rectangle.
  EXPECT_EQ(root.height, 4 + 27 + 7 + 27 * 3 + 4);
  ASSERT_EQ(root.hits.size(), 4u) << "no hit region for the separator";
  // A hit carries the item's index, not its own position in the list: the second hit is item 2
  // because the separator has none.
  EXPECT_EQ(root.hits[1].index, 2u);
  EXPECT_EQ(root.hits[1].y, 38);
  const MenuLevelLayout checked = layout_menu_level(main_menu()[2].children, std::nullopt, look, 1, engine);
  // "更多" 28 + check column (6 + 14) + 12 + "›" 14, plus padding: 98.
  EXPECT_EQ(checked.width, 98 + 8);
  const MenuLevelLayout narrow = layout_menu_level({command_item("a", 1)}, std::nullopt, look, 1, engine);
  EXPECT_EQ(narrow.width, 90 + 8) << "at least 90 x scale wide";
}

TEST(PopupMenuPlacement, FlipsAboveDropsBelowAndOpensSideways) {
  platform::OffscreenWindowSystem ws;  // one monitor, work area 1920 x 1040
  // 1000 + 123 would pass the work area's bottom at 1040, so the top becomes 1000 - 123 = 877.
  EXPECT_EQ(place_menu(ws, MenuPlacement::Below, 100, 1000, 0, 0, 114, 123, 1), (ScreenPoint{100, 877}))
      << "near the bottom the menu's bottom edge sits at the point";
  EXPECT_EQ(place_menu(ws, MenuPlacement::Above, 100, 50, 160, 80, 114, 123, 1), (ScreenPoint{100, 80}))
      << "no room above the anchor: below it";
  EXPECT_EQ(place_menu(ws, MenuPlacement::Above, 100, 500, 160, 530, 114, 123, 1), (ScreenPoint{100, 377}));
  // To the right the menu would end at 1900 + 6 + 114 = 2020, past 1920, so it goes to 1800 - 6 -
  // 114 = 1680. Vertically its bottom lines up with the anchor's: 600 - 123 = 477.
  EXPECT_EQ(place_menu(ws, MenuPlacement::Side, 1800, 500, 1900, 600, 114, 123, 1), (ScreenPoint{1680, 477}))
      << "no room right of the anchor: left of it with the same gap";
  EXPECT_EQ(place_menu(ws, MenuPlacement::Side, 100, 500, 200, 600, 114, 123, 1), (ScreenPoint{206, 477}));
}

TEST(PopupMenu, OpensAtTheCursorAndAnEmptyListChangesNothing) {
  MenuFixture f;
  f.ws.set_cursor_pos(ScreenPoint{300, 400});
  // INT32_MIN as x asks for the cursor position, and the y of 5 is then ignored too.
  f.show(INT32_MIN, 5);
  ASSERT_TRUE(f.menu().is_open());
  EXPECT_EQ(f.window(f.root()).rect.left, 300);
  EXPECT_EQ(f.window(f.root()).rect.top, 400);
  EXPECT_EQ(f.ws.captured(), f.root());
  f.send(command::ShowMenu{{}, 10, 10, 10, 10, MenuPlacement::Below});
  f.pass();
  EXPECT_TRUE(f.menu().is_open());
  EXPECT_EQ(f.menu().state().levels[0].items.size(), 5u);
}

TEST(PopupMenu, KeysMoveTheHighlightOverSelectableItemsOnly) {
  MenuFixture f;
  f.show();
  f.key(kUp);
  EXPECT_EQ(f.highlight(), 4u) << "Up without a highlight: the last selectable item";
  f.key(kDown);
  EXPECT_EQ(f.highlight(), 0u) << "wraps around";
  f.key(kDown);
  EXPECT_EQ(f.highlight(), 2u) << "skips the separator";
  f.key(kDown);
  EXPECT_EQ(f.highlight(), 4u) << "skips the disabled item";

  MenuFixture g;
  g.show(100, 100, MenuPlacement::Below, {command_item("a", 1, false), separator(), command_item("b", 2, false)});
  g.key(kDown);
  g.key(kUp);
  EXPECT_FALSE(g.highlight()) << "nothing to highlight";
  // With no highlight Enter neither picks nor closes.
  g.key(kEnter);
  EXPECT_TRUE(g.take().empty());
  EXPECT_TRUE(g.menu().is_open());
}

TEST(PopupMenu, SubmenusOpenWithRightAndEnterAndPickTheirCommands) {
  MenuFixture f;
  f.show();
  f.key(kDown);
  f.key(kDown);
  f.key(kRight);
  ASSERT_EQ(f.menu().state().levels.size(), 2u);
  EXPECT_EQ(f.highlight(1), 0u) << "the keyboard opens a submenu on its first selectable item";
  EXPECT_TRUE(f.window(f.menu().window_id(1)).visible);
  f.key(kLeft);
  EXPECT_EQ(f.menu().state().levels.size(), 1u);
  // Closing a level hides its window but keeps it in the list, so window_id(1) is still valid
  // here.
  EXPECT_FALSE(f.window(f.menu().window_id(1)).visible);
  // The highlight is still on the submenu item, so Enter opens it again instead of picking; the
  // next Enter picks its second child, command 11.
  f.key(kEnter);
  f.key(kDown);
  f.key(kEnter);
  const auto events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<view::event::MenuPicked>(events[0]).command[0], 11);
  EXPECT_FALSE(f.menu().is_open());
  EXPECT_FALSE(f.window(f.root()).visible);
}

TEST(PopupMenu, LeftOnTheRootAndEscapeDismiss) {
  for (uint32_t vk : {kLeft, kEscape}) {
    // The menu closes in each round, so each key gets a new fixture.
    MenuFixture f;
    f.show();
    f.key(vk);
    const auto events = f.take();
    ASSERT_EQ(events.size(), 1u) << vk;
    EXPECT_TRUE(std::holds_alternative<view::event::MenuDismissed>(events[0]));
    EXPECT_FALSE(f.menu().is_open());
  }
}

TEST(PopupMenu, HoverOpensASubmenuAndMovingOnClosesIt) {
  MenuFixture f;
  f.show();
  // y = 50 falls in the submenu row (38-65), while y = 10 below falls in the first row (4-31).
  f.ws.deliver(f.root(), {platform::PointerKind::move, 20, 50});
  f.pass();
  ASSERT_EQ(f.menu().state().levels.size(), 2u);
  EXPECT_FALSE(f.highlight(1)) << "the mouse opens it without a highlight";
  EXPECT_TRUE(f.window(f.menu().window_id(1)).visible);
  f.ws.deliver(f.root(), {platform::PointerKind::move, 20, 10});
  f.pass();
  EXPECT_EQ(f.menu().state().levels.size(), 1u);
  EXPECT_EQ(f.highlight(), 0u);
  EXPECT_FALSE(f.window(f.menu().window_id(1)).visible);
  f.ws.deliver(f.root(), {platform::PointerKind::right_down, 20, 10});
  f.pass();
  const auto events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<view::event::MenuDismissed>(events[0])) << "a right click dismisses, it does not pick";
}

TEST(PopupMenu, SubmenusNearTheRightEdgeOpenToTheLeftAndGoOnThere) {
  MenuFixture f;
  // The root is 114 wide and ends at 1914, leaving no room on the right for the 106 px submenu.
  f.show(1800, 100);
  f.key(kDown);
  f.key(kDown);
  f.key(kRight);
  f.key(kUp);  // "更多", the submenu's last item
  f.key(kRight);
  const auto& levels = f.menu().state().levels;
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_TRUE(levels[1].opened_left);
  EXPECT_EQ(levels[1].rect.right, levels[0].rect.left + 3) << "overlapping its parent by 3 px";
  // The third level is 98 wide and would also fit on the right, from 1800 to 1898. Its side
  // therefore follows the parent level and not just the free space.
  EXPECT_TRUE(levels[2].opened_left) << "it fits on the left, so it stays there";
  EXPECT_EQ(levels[2].rect.right, levels[1].rect.left + 3);
}

TEST(PopupMenu, APressThatOpenedTheMenuIsNotAnOutsidePress) {
  MenuFixture f;
  f.ws.set_buttons_down(true);
  f.show();
  f.ws.set_cursor_pos(ScreenPoint{900, 900});
  f.pass();
  EXPECT_TRUE(f.menu().is_open()) << "the button was already down";
  // The release needs a pass of its own: an outside press is recognised by the button going from
  // up to down between polls.
  f.ws.set_buttons_down(false);
  f.pass();
  f.ws.set_buttons_down(true);
  f.pass();
  EXPECT_FALSE(f.menu().is_open());
  const auto events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<view::event::MenuDismissed>(events[0]));
}

TEST(PopupMenu, ClosedByTheCandidateWindowItTellsTheCoordinatorButNotOnCloseMenu) {
  MenuFixture f;
  f.show();
  f.send(command::HideCandidates{});
  f.pass();
  EXPECT_FALSE(f.menu().is_open());
  auto events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<view::event::MenuDismissed>(events[0]));
  f.show();
  f.send(command::CloseMenu{});
  f.pass();
  EXPECT_FALSE(f.menu().is_open());
  // The earlier take() already removed the first dismissal, so an event here could only come from
  // CloseMenu.
  EXPECT_TRUE(f.take().empty()) << "the coordinator closed it itself";
}

TEST(PopupMenu, AClickPicksAndTheThemeColoursTheRows) {
  MenuFixture f;
  auto theme = std::make_shared<theme::ResolvedTheme>();
  theme->palette = {{"menu_hover_bg", {0, 0, 255, 255}}, {"menu_bg", {255, 255, 255, 255}}};
  f.send(command::SetTheme{theme, false});
  f.show();
  f.ws.deliver(f.root(), {platform::PointerKind::move, 100, 10});
  f.pass();
  const auto& w = f.window(f.root());
  // Four bytes per pixel, blue first. The sample at (100, 15) lies in the first row, right of its
  // label, so no glyph covers it.
  const uint8_t* lit = w.pixels.data() + (size_t(15) * size_t(w.frame_width) + 100) * 4;
  EXPECT_EQ(lit[0], 255) << "blue highlight under the hovered row";
  // The white menu background also has 255 in the blue byte; only a zero red byte proves that the
  // highlight was drawn.
  EXPECT_EQ(lit[2], 0);
  // y = 105 is in the last row (92-119), whose command is 4.
  f.click(f.root(), 100, 105);
  f.pass();
  const auto events = f.take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<view::event::MenuPicked>(events[0]).command[0], 4);
}

}  // namespace
}  // namespace kavelune::ui
