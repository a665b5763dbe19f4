// tolvui/app/menu.h: pop-up menus: the item model, levels laid out beside each other, their
// painting and their input (pointer and keys).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tolvui/canvas.h"
#include "tolvui/colour_math.h"
#include "tolvui/event.h"
#include "tolvui/theme.h"
#include "tolvui/ui/element.h"

namespace tolvui {

struct EventContext;

struct MenuItem {
  std::string label;
  std::function<void(EventContext&)> action;  // run at the menu's owner node
  std::optional<KeyEvent> key_stroke;         // instead of `action`: delivered to the owner as if typed
  std::optional<bool> checked;                // a check item
  std::optional<std::string> shortcut;        // shown at the right ("Alt+F4")
  std::optional<char32_t> mnemonic;
  std::optional<std::string> badge;
  Tone badge_tone = Tone::primary();        // the pill's tint and its text's colour
  std::optional<std::string> icon;          // a glyph or short text in the icon column
  std::optional<std::string> description;   // a second line under the label
  std::optional<std::string> trailing;      // an 18-pixel button at the right edge
  std::function<void(EventContext&)> trailing_action;  // pressing it runs this instead of the item
  std::optional<Tone> tone;                 // colours the item's texts
  std::vector<MenuItem> submenu;
  bool enabled = true;
  bool separator = false;
  bool keep_open = false;  // activating leaves the menu open (check items that toggle in place)

  static MenuItem separator_row() {
    MenuItem m;
    m.separator = true;
    return m;
  }
};

// Consecutive separators become one; none leads or trails.
std::vector<MenuItem> normalise_menu(std::vector<MenuItem> items);

struct MenuLevel {
  std::shared_ptr<const std::vector<MenuItem>> items;
  int32_t x = 0, y = 0, width = 0;
  int32_t content_height = 0, visible_height = 0, scroll = 0;
  std::optional<size_t> highlight;
  std::optional<size_t> parent_item;  // the item of the level above that opened this one
  bool has_icon_column = false;
  IntRect rect() const { return {x, y, width, visible_height}; }
};

// A level's scroll bar, when its content is taller than the panel: the track (16 wide at the
// right edge) and the thumb's length and top.
struct MenuScrollbar {
  IntRect track;
  float thumb = 0, thumb_top = 0;
};
std::optional<MenuScrollbar> menu_scrollbar(const MenuLevel& level);
// Whether the point lies on the trailing button of a row (the columns x + width - 30 to - 12).
bool menu_trailing_hit(const MenuLevel& level, int32_t x);

// A menu bar's entries and the state its widget paints: the entry `index` shows as selected
// while `active` is set.
struct MenuBarEntry {
  std::string title;
  std::optional<char32_t> mnemonic;
  std::function<std::vector<MenuItem>(bool from_keyboard)> build;
};
struct MenuBarState {
  bool active = false;
  size_t index = 0;
  std::vector<IntRect> rects;  // each entry's box, absolute, as last painted
};
struct MenuBarRef {
  std::shared_ptr<const std::vector<MenuBarEntry>> entries;
  std::shared_ptr<MenuBarState> state;
};

// A row of menu titles; a press on one opens its menu below it.
class MenuBar final : public Widget {
 public:
  explicit MenuBar(std::vector<MenuBarEntry> entries);
  static Element make(std::vector<MenuBarEntry> entries);
  TextExtent measure(int32_t, int32_t, const StyleBlock&, TextSystem& text) override;
  void paint(const PaintArgs& args, Canvas& canvas, const StyleBlock& style) override;
  bool event(EventContext& ctx, const Event& e) override;
  std::shared_ptr<const MenuBarRef> menu_bar() const override { return ref_; }

 private:
  std::shared_ptr<const MenuBarRef> ref_;
};

// The request that opens entry `index` of a bar below it; none when its builder gives nothing.
std::optional<MenuRequest> menubar_request(const std::shared_ptr<const MenuBarRef>& bar, size_t index, bool from_keyboard);

// Dragging a level's scroll bar thumb.
struct MenuScrollDrag {
  size_t level = 0;
  int32_t start_y = 0, start_scroll = 0;
  float track = 0, thumb = 0;
};
// The scroll of the level when the drag has moved the pointer to `y`.
int32_t menu_drag_scroll(const MenuScrollDrag& drag, const MenuLevel& level, int32_t y);

struct MenuState {
  std::vector<MenuLevel> levels;
  std::optional<MenuScrollDrag> drag;
  bool click_through = false;
  std::shared_ptr<const std::function<std::vector<MenuItem>()>> rebuild;
  std::shared_ptr<const MenuBarRef> menubar;  // the bar the open menu came from
  std::optional<NodeId> owner;
  bool open() const { return !levels.empty(); }
};

inline constexpr int32_t kMenuSeparatorHeight = 9, kMenuItemHeight = 30, kMenuDescribedHeight = 46, kMenuPad = 6;

// Lays a level out at (x, y) in a window of w x h logical pixels (0: unknown).
MenuLevel layout_menu_level(std::shared_ptr<const std::vector<MenuItem>> items, int32_t x, int32_t y,
                            int32_t min_width, int32_t window_w, int32_t window_h, TextSystem& text,
                            std::optional<int32_t> left_flip_x = std::nullopt, bool flip_up = false,
                            int32_t anchor_top = 0, bool menubar = false);
// Recomputes the icon-column flag and content height from the items (after a rebuild) and
// clamps the scroll; position, width and visible height stay.
void menu_refresh_level(MenuLevel& level);
int32_t menu_row_top(const MenuLevel& level, size_t index);  // relative to the level's top, before scroll
void menu_set_highlight(MenuLevel& level, std::optional<size_t> index);
// The deepest level holding the point and the row hit there (separators count as none).
struct MenuHit {
  size_t level = 0;
  std::optional<size_t> item;
};
std::optional<MenuHit> menu_hit(const MenuState& menus, int32_t x, int32_t y);

void paint_menus(const MenuState& menus, Canvas& canvas, const UiTheme& theme);

// Key handling of open menus, on the deepest level: Escape and Tab close all, Up and Down move
// the highlight over enabled items (wrapping; with none, the checked item first), Home, End,
// Left (a level back, or the previous bar entry), Right (into a submenu, or the next bar entry),
// Enter and Space (activate), a character (the item with that mnemonic). What the window must
// do comes back in the result.
struct MenuKeyResult {
  std::optional<std::pair<size_t, size_t>> activate;  // level, item
  std::optional<int> switch_entry;                   // -1 or +1 along the menu bar
  bool close = false;
};
MenuKeyResult menu_key(MenuState& menus, const KeyEvent& key, int32_t window_w, int32_t window_h, TextSystem& text);
bool mnemonic_matches(std::optional<char32_t> mnemonic, char32_t c);
// Opens the submenu of the highlighted item of `level` (closing deeper levels first).
void open_submenu(MenuState& menus, size_t level, size_t item, int32_t window_w, int32_t window_h, TextSystem& text);

}  // namespace tolvui
