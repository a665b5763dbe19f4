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
#include "tolvui/event.h"
#include "tolvui/theme.h"

namespace tolvui {

struct EventContext;

struct MenuItem {
  std::string label;
  std::function<void(EventContext&)> action;  // run at the window's root
  std::optional<bool> checked;                // a check item
  std::optional<std::string> badge;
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
  IntRect rect() const { return {x, y, width, visible_height}; }
};

struct MenuState {
  std::vector<MenuLevel> levels;
  bool click_through = false;
  bool open() const { return !levels.empty(); }
};

inline constexpr int32_t kMenuSeparatorHeight = 9, kMenuItemHeight = 30, kMenuPad = 6;

// Lays a level out at (x, y) in a window of w x h logical pixels (0: unknown).
MenuLevel layout_menu_level(std::shared_ptr<const std::vector<MenuItem>> items, int32_t x, int32_t y,
                            int32_t min_width, int32_t window_w, int32_t window_h, TextSystem& text,
                            std::optional<int32_t> left_flip_x = std::nullopt);
int32_t menu_row_top(const MenuLevel& level, size_t index);  // relative to the level's top, before scroll
void menu_set_highlight(MenuLevel& level, std::optional<size_t> index);
// The deepest level holding the point and the row hit there (separators count as none).
struct MenuHit {
  size_t level = 0;
  std::optional<size_t> item;
};
std::optional<MenuHit> menu_hit(const MenuState& menus, int32_t x, int32_t y);

void paint_menus(const MenuState& menus, Canvas& canvas, const UiTheme& theme);

// Key handling of open menus: Up, Down (skipping separators and disabled items), Home, End,
// Right (open a submenu), Left (close a level), Escape (close one level), Enter and Space
// (activate). What activation asks the window to do comes back in the result.
struct MenuKeyResult {
  bool handled = false;
  std::optional<std::pair<size_t, size_t>> activate;  // level, item
};
MenuKeyResult menu_key(MenuState& menus, const KeyEvent& key, int32_t window_w, int32_t window_h, TextSystem& text);
// Opens the submenu of the highlighted item of `level` (closing deeper levels first).
void open_submenu(MenuState& menus, size_t level, size_t item, int32_t window_w, int32_t window_h, TextSystem& text);

}  // namespace tolvui
