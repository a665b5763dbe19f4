// The window's menus: opening and closing them, the menubar mode and the window menu, and the
// pointer and keys while a menu is open.
#include "tolvui/app/window_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kavelune/base/log.h"
#include "kavelune/base/thread_object.h"
#include "kavelune/platform/clipboard.h"
#include "tolvui/core/layout.h"
#include "tolvui/fatal.h"
#include "tolvui/frame.h"
#include "tolvui/render/prof.h"

namespace tolvui {

// Replaces whatever menu chain is open with a single root level. A request without items, or whose
// items normalise to an empty list, returns before menus_ is touched, so a menu that is already
// open stays as it was.
void WindowState::open_menu(MenuRequest r) {
  if (!r.items || !tree_.root) return;
  auto items = std::make_shared<const std::vector<MenuItem>>(normalise_menu(*r.items));
  if (items->empty()) return;
  // Only a different bar is switched off here. Reopening from the same bar keeps its flag, which
  // is set again below.
  if (menus_.menubar && menus_.menubar != r.menubar) menus_.menubar->state->active = false;
  menus_.levels.clear();
  menus_.levels.push_back(layout_menu_level(items, r.x, r.y, r.min_width, logical_w_, logical_h_, *text_, std::nullopt,
                                            r.flip_up, r.anchor_top, r.menubar != nullptr));
  menus_.click_through = r.click_through;
  menus_.rebuild = r.rebuild;
  menus_.menubar = r.menubar;
  // The owner is the node that receives the chosen item's key or action. It can leave the tree
  // while the menu is open, so activate_menu_item tests it again.
  menus_.owner = focused_ && tree_.is_live(*focused_) ? *focused_ : *tree_.root;
  if (r.menubar) r.menubar->state->active = true;
  // This has to follow the assignment of menus_.menubar: end_menubar_mode compares the two bars
  // and leaves the active flag alone when the mode's bar is the one whose menu has just opened.
  end_menubar_mode();
  force_full_ = true;
}

void WindowState::close_menus() {
  if (menus_.open()) force_full_ = true;
  // The flag is written before menus_ is reset, because the reset drops the pointer to the bar.
  // The bar stays active if the keyboard mode is still on.
  if (menus_.menubar) menus_.menubar->state->active = menubar_mode_ != nullptr;
  menus_ = MenuState{};
}

bool WindowState::open_menubar_entry(const std::shared_ptr<const MenuBarRef>& bar, size_t index, bool from_keyboard) {
  if (!tree_.root) return false;
  std::optional<MenuRequest> r = menubar_request(bar, index, from_keyboard);
  if (!r) return false;
  open_menu(std::move(*r));
  // A menu opened from the keyboard starts with its first usable row highlighted. With a separator
  // at 0 and a disabled row at 1, the highlight goes to row 2; if no row qualifies, nothing is
  // highlighted here.
  if (from_keyboard && menus_.open()) {
    MenuLevel& l = menus_.levels[0];
    for (size_t i = 0; i < l.items->size(); ++i) {
      if (!(*l.items)[i].separator && (*l.items)[i].enabled) {
        menu_set_highlight(l, i);
        break;
      }
    }
  }
  return menus_.open();
}

// Picks the first shown widget, in slot order, that has a bar with entries. Bars without entries
// are skipped, and menu_keys depends on that: it takes indexes modulo the entry count, which must
// not be zero.
bool WindowState::start_menubar_mode() {
  for (uint32_t i = 0; i < tree_.slots.size(); ++i) {
    const auto& slot = tree_.slots[i];
    if (!slot.node || !slot.node->widget || !tree_.is_shown({i, slot.generation})) continue;
    std::shared_ptr<const MenuBarRef> bar = slot.node->widget->menu_bar();
    if (!bar || bar->entries->empty()) continue;
    menubar_mode_ = bar;
    bar->state->active = true;
    bar->state->index = 0;
    force_full_ = true;
    return true;
  }
  return false;
}

void WindowState::end_menubar_mode() {
  if (!menubar_mode_) return;
  // When a menu of this same bar is open, the flag now belongs to that menu, and close_menus
  // clears it later.
  if (menubar_mode_ != menus_.menubar) menubar_mode_->state->active = false;
  menubar_mode_.reset();
  force_full_ = true;
}

void WindowState::open_window_menu(IntPoint p) {
  const ChromeFlags c = chrome_;
  const auto command_item = [](std::string label, bool enabled, WindowCommand cmd) {
    MenuItem m;
    m.label = std::move(label);
    m.enabled = enabled;
    // The command is captured by value, since the action runs long after this function has
    // returned.
    m.action = [cmd](EventContext& ctx) { ctx.command(cmd); };
    return m;
  };
  std::vector<MenuItem> items;
  // Restore and Maximize exclude each other: a maximized window offers Restore and greys out
  // Maximize, while a normal one greys out Restore and offers Maximize if the platform allows it.
  items.push_back(command_item("还原", c.maximized, WindowCommand::Restore));
  items.push_back(command_item("最小化", c.can_minimize, WindowCommand::Minimize));
  items.push_back(command_item("最大化", c.can_maximize && !c.maximized, WindowCommand::Maximize));
  items.push_back(MenuItem::separator_row());
  MenuItem close;
  close.label = "关闭";
  close.shortcut = "Alt+F4";
  close.action = [](EventContext& ctx) { ctx.close_window(); };
  items.push_back(std::move(close));
  MenuRequest r;
  r.items = std::make_shared<const std::vector<MenuItem>>(std::move(items));
  r.x = p.x;
  r.y = p.y;
  // A press outside this menu closes it and still continues to whatever lies beneath; see the Down
  // case of menu_pointer.
  r.click_through = true;
  open_menu(std::move(r));
}

// Returns false when nothing was activated: a level that is gone, a disabled row, a separator or a
// row that leads to a submenu. The item index must be valid, because at() throws otherwise.
bool WindowState::activate_menu_item(size_t level, size_t item) {
  if (level >= menus_.levels.size()) return false;
  // The list is held and the item copied because close_menus and the rebuild below replace the
  // levels while m is still in use.
  const auto items = menus_.levels[level].items;
  const MenuItem m = items->at(item);
  if (!m.enabled || m.separator) return false;
  if (!m.submenu.empty()) return false;
  // Resolved before close_menus, which clears menus_.owner.
  const NodeId owner = menus_.owner && tree_.is_live(*menus_.owner) ? *menus_.owner : tree_.root.value_or(NodeId{});
  if (!m.keep_open) close_menus();
  relayout_pending_ = true;
  force_full_ = true;
  if (!tree_.is_live(owner)) return true;
  EventOutcome outcome;
  if (m.key_stroke) {
    // A key-stroke item types its key into the owner, kept open or not.
    Event e;
    e.kind = Event::Kind::Key;
    e.key = *m.key_stroke;
    bool consumed = false;
    merge_focus_.reset();
    deliver(owner, e, outcome, consumed);
    finish_merged(outcome, true, std::nullopt);
  } else if (m.action) {
    EventContext ctx{tree_, owner, tree_.absolute_rect(owner), {}};
    m.action(ctx);
    outcome = std::move(ctx.outcome);
  }
  // The rebuild comes after the action, so the fresh rows can show what it changed. The menu is
  // tested again because the action may have closed it.
  if (m.keep_open && menus_.open() && menus_.rebuild) {
    auto fresh = std::make_shared<const std::vector<MenuItem>>(normalise_menu((*menus_.rebuild)()));
    menus_.levels[0].items = fresh;
    for (size_t i = 1; i < menus_.levels.size(); ++i) {
      const MenuLevel& parent = menus_.levels[i - 1];
      const std::optional<size_t> pi = menus_.levels[i].parent_item;
      // Levels are refreshed from the root down, each from its parent's new rows. If a level hung
      // on row 4 and the parent now has four rows (0 to 3), that level and the deeper ones are
      // cut.
      if (!pi || *pi >= parent.items->size() || (*parent.items)[*pi].submenu.empty()) {
        menus_.levels.resize(i);
        break;
      }
      menus_.levels[i].items = std::make_shared<const std::vector<MenuItem>>(normalise_menu((*parent.items)[*pi].submenu));
    }
    for (MenuLevel& l : menus_.levels) menu_refresh_level(l);
  }
  // A key-stroke item has already passed its outcome to finish_merged.
  if (!m.key_stroke) apply_outcome(outcome, owner, false, std::nullopt);
  return true;
}

// Returns true on every path. The continues flag is set only when a press outside a click-through
// menu has closed it, which leaves the press for the caller to process further.
bool WindowState::menu_pointer(const PointerEvent& pe, IntPoint p, bool& continues) {
  continues = false;
  const std::optional<MenuHit> hit = menu_hit(menus_, p.x, p.y);
  std::optional<size_t> bar_entry;
  if (menus_.menubar) {
    const auto& rects = menus_.menubar->state->rects;
    for (size_t i = 0; i < rects.size(); ++i) {
      if (rects[i].contains(p.x, p.y)) bar_entry = i;
    }
  }
  // Brings the chain in line with the row under the pointer. Off the menus, highlights go but
  // submenus stay open. On a plain row deeper levels are cut: with three levels open, a plain row
  // of level 0 leaves one.
  const auto hover = [&] {
    if (!hit) {
      for (MenuLevel& l : menus_.levels) l.highlight.reset();
      return;
    }
    MenuLevel& l = menus_.levels[hit->level];
    const bool changed = l.highlight != hit->item;
    menu_set_highlight(l, hit->item);
    const bool sub = hit->item && l.items->at(*hit->item).enabled && !l.items->at(*hit->item).submenu.empty();
    if (sub) {
      // Moving within a row whose submenu is already showing must not open it again.
      const bool already = menus_.levels.size() > hit->level + 1 && menus_.levels[hit->level + 1].parent_item == hit->item;
      if (!already) open_submenu(menus_, hit->level, *hit->item, logical_w_, logical_h_, *text_);
    } else if (changed || menus_.levels.size() > hit->level + 1) {
      menus_.levels.resize(hit->level + 1);
    }
  };
  force_full_ = true;
  switch (pe.kind) {
    case PointerKind::Down:
      if (!menus_.click_through || hit || bar_entry) {
        press_swallowed_ = true;
        if (bar_entry) {
          // Pressing the current entry closes its menu, so the entry works as a toggle; pressing
          // another entry switches to that one.
          if (menus_.menubar->state->index == *bar_entry) {
            close_menus();
          } else {
            open_menubar_entry(menus_.menubar, *bar_entry, false);
          }
        } else if (hit) {
          MenuLevel& l = menus_.levels[hit->level];
          if (const std::optional<MenuScrollbar> sb = menu_scrollbar(l); sb && sb->track.contains(p.x, p.y)) {
            // The drag records the pointer position and scroll offset at the press. Returning
            // before hover() keeps a press on the track from highlighting or activating the row
            // behind it.
            menus_.drag = MenuScrollDrag{hit->level, p.y, l.scroll, float(sb->track.h), sb->thumb};
            return true;
          }
          hover();  // may open a submenu, which can move the levels
          if (hit->item) {
            const MenuLevel& lv = menus_.levels[hit->level];
            const MenuItem& m = lv.items->at(*hit->item);
            if (m.trailing && m.trailing_action && menu_trailing_hit(lv, p.x)) {
              // The action and the owner are copied out first: m points into a level that
              // close_menus discards.
              const auto action = m.trailing_action;
              const NodeId owner =
                  menus_.owner && tree_.is_live(*menus_.owner) ? *menus_.owner : tree_.root.value_or(NodeId{});
              close_menus();
              if (tree_.is_live(owner)) {
                EventContext ctx{tree_, owner, tree_.absolute_rect(owner), {}};
                action(ctx);
                apply_outcome(ctx.outcome, owner, false, std::nullopt);
              }
            } else {
              activate_menu_item(hit->level, *hit->item);
            }
          }
        } else {
          close_menus();
        }
        return true;
      }
      close_menus();
      alt_pending_ = false;
      end_menubar_mode();
      continues = true;
      return true;
    case PointerKind::Move:
      if (menus_.drag) {
        // The level under the drag may have been cut since the drag began.
        if (menus_.drag->level < menus_.levels.size()) {
          MenuLevel& l = menus_.levels[menus_.drag->level];
          l.scroll = menu_drag_scroll(*menus_.drag, l, p.y);
        }
      } else if (bar_entry && *bar_entry != menus_.menubar->state->index) {
        open_menubar_entry(menus_.menubar, *bar_entry, false);
      } else {
        hover();
      }
      return true;
    case PointerKind::Up:
      menus_.drag.reset();
      if (press_swallowed_) press_swallowed_ = false;
      return true;
    case PointerKind::Wheel:
      if (hit) {
        MenuLevel& l = menus_.levels[hit->level];
        // A third of the wheel delta, but at least 30: a notch of 120 scrolls 40, and a delta of
        // 60 gives 20, raised to 30. A positive delta moves towards the top, and the clamp holds
        // the offset at 0 when the content fits.
        const int32_t step = std::max(30, std::abs(pe.wheel_delta) / 3);
        l.scroll = std::clamp(l.scroll + (pe.wheel_delta > 0 ? -step : step), 0,
                              std::max(0, l.content_height - l.visible_height));
      }
      return true;
  }
  return true;
}

// Needs either an open menu or menubar_mode_ set, since the second half dereferences the bar
// unchecked. Key releases are consumed while a menu is open, but are left to the caller in the bar
// mode.
bool WindowState::menu_keys(const KeyEvent& k) {
  if (menus_.open()) {
    if (!k.pressed) return true;
    // Alt with a digit (0x30 to 0x39) or a letter (0x41 to 0x5A) jumps to the entry with that
    // mnemonic. The key is consumed even when no entry matches.
    if (k.alt && !k.ctrl && !k.meta && k.key == Key::Other &&
        ((k.code >= 0x30 && k.code <= 0x39) || (k.code >= 0x41 && k.code <= 0x5A)) && menus_.menubar) {
      const auto& entries = *menus_.menubar->entries;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (mnemonic_matches(entries[i].mnemonic, char32_t(k.code))) {
          open_menubar_entry(menus_.menubar, i, true);
          break;
        }
      }
      return true;
    }
    const MenuKeyResult r = menu_key(menus_, k, logical_w_, logical_h_, *text_);
    force_full_ = true;
    if (r.close) close_menus();
    if (r.activate) activate_menu_item(r.activate->first, r.activate->second);
    if (r.switch_entry && menus_.menubar) {
      const auto bar = menus_.menubar;
      const size_t count = bar->entries->size();
      // Adding the count twice keeps the unsigned sum from wrapping for a step of -1. With four
      // entries, index 0 and step -1: 0 + 4 + 3 = 7, and 7 % 4 = 3, the last entry.
      const size_t next = (bar->state->index + count + size_t(int64_t(*r.switch_entry) + int64_t(count))) % count;
      open_menubar_entry(bar, next, true);
    }
    return true;
  }
  // Menu-bar keyboard mode, no menu open.
  if (!k.pressed) return false;
  const auto bar = menubar_mode_;
  const size_t count = bar->entries->size();
  force_full_ = true;
  switch (k.key) {
    case Key::Enter:
    case Key::Space:
    case Key::Down:
      // On success open_menu has already ended the mode; it is ended here only when the entry gave
      // no menu.
      if (!open_menubar_entry(bar, bar->state->index, true)) end_menubar_mode();
      return true;
    case Key::Left: bar->state->index = (bar->state->index + count - 1) % count; return true;
    case Key::Right: bar->state->index = (bar->state->index + 1) % count; return true;
    case Key::Character:
      for (size_t i = 0; i < count; ++i) {
        if (mnemonic_matches((*bar->entries)[i].mnemonic, k.character)) {
          if (!open_menubar_entry(bar, i, true)) end_menubar_mode();
          return true;
        }
      }
      end_menubar_mode();
      return true;
    case Key::Other:
      // Letter and digit codes are consumed without ending the mode, so that the mnemonic match in
      // the Character case still finds it active.
      if ((k.code >= 0x30 && k.code <= 0x39) || (k.code >= 0x41 && k.code <= 0x5A)) return true;
      end_menubar_mode();
      return true;
    default: end_menubar_mode(); return true;
  }
}

}  // namespace tolvui
