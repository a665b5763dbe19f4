#include "tolvui/app/menu.h"

#include <algorithm>

#include "kavelune/base/utf8.h"
#include "tolvui/text/text_system.h"
#include "tolvui/theme.h"

namespace tolvui {
namespace {

TextStyle menu_font(float size) {
  TextStyle s;
  s.size = size;
  s.weight = 400;
  return s;
}

int32_t row_height(const MenuItem& m) {
  return m.separator ? kMenuSeparatorHeight : m.description ? kMenuDescribedHeight : kMenuItemHeight;
}

bool selectable(const MenuItem& m) { return !m.separator && m.enabled; }

// Byte offset and length of the first character of the label that matches the mnemonic.
std::optional<std::pair<size_t, size_t>> mnemonic_span(const MenuItem& m) {
  if (!m.mnemonic) return std::nullopt;
  const std::string_view label(m.label);
  for (size_t i = 0; i < label.size();) {
    const kavelune::CodePointAt c = kavelune::code_point_at(label, i);
    if (mnemonic_matches(m.mnemonic, c.value)) return std::make_pair(i, c.length);
    i += c.length;
  }
  return std::nullopt;
}

}  // namespace

std::vector<MenuItem> normalise_menu(std::vector<MenuItem> items) {
  std::vector<MenuItem> out;
  for (MenuItem& m : items) {
    if (m.separator && (out.empty() || out.back().separator)) continue;
    out.push_back(std::move(m));
  }
  while (!out.empty() && out.back().separator) out.pop_back();
  return out;
}

MenuLevel layout_menu_level(std::shared_ptr<const std::vector<MenuItem>> items, int32_t x, int32_t y,
                            int32_t min_width, int32_t W, int32_t H, TextSystem& text,
                            std::optional<int32_t> left_flip_x, bool flip_up, int32_t anchor_top, bool menubar) {
  MenuLevel level;
  level.items = std::move(items);
  int32_t L = 0, T = 0, content = 2 * kMenuPad;
  for (const MenuItem& m : *level.items) {
    content = sat_add(content, row_height(m));
    if (m.separator) continue;
    L = std::max(L, text.measure(m.label, menu_font(13.5f), false, 0).width);
    if (m.description) L = std::max(L, text.measure(*m.description, menu_font(11.0f), false, 0).width);
    if (m.icon) level.has_icon_column = true;
    int32_t t = !m.submenu.empty() ? 10
                : m.shortcut               ? text.measure(*m.shortcut, menu_font(11.5f), false, 0).width
                : m.checked && *m.checked  ? 12
                                           : 0;
    if (m.badge) t = sat_add(t, sat_add(text.measure(*m.badge, menu_font(12), false, 0).width, t > 0 ? 24 : 16));
    if (m.trailing) t = sat_add(t, t > 0 ? 26 : 18);
    T = std::max(T, t);
  }
  level.width = std::max({sat_add(sat_add(L, level.has_icon_column ? 50 : 24), T > 0 ? sat_add(T, 18) : 0),
                          min_width, 140});
  level.content_height = content;
  // The open point settled: three quarters of the window height, in integers.
  int32_t max_h = H > 0 ? std::min(320, int32_t(int64_t{H} * 3 / 4)) : 320;
  if (menubar && H > 0) max_h = std::max(60, sat_sub(sat_sub(H, y), W > 0 ? 10 : 0));
  level.visible_height = std::min(max_h, content);
  if (W > 0 && int64_t{x} + level.width > int64_t{W} - 10) {
    x = left_flip_x ? std::max(10, sat_sub(*left_flip_x, level.width)) : std::max(10, W - level.width - 10);
  }
  const int32_t margin = W > 0 ? 10 : 0;
  if (H > 0 && int64_t{y} + level.visible_height > int64_t{H} - margin) {
    if (flip_up && anchor_top - level.visible_height >= margin) {
      y = anchor_top - level.visible_height;
    } else if (flip_up && anchor_top >= H - y) {
      y = margin;
    } else {
      y = std::max(margin, H - level.visible_height - (W > 0 ? 10 : 0));
    }
  }
  level.x = std::max(x, margin);
  level.y = std::max(y, margin);
  if (content > level.visible_height) {
    for (size_t i = 0; i < level.items->size(); ++i) {
      const MenuItem& m = (*level.items)[i];
      if (m.checked && *m.checked) {
        const int32_t mid = menu_row_top(level, i) + row_height(m) / 2 - level.visible_height / 2;
        level.scroll = std::clamp(mid, 0, std::max(0, content - level.visible_height));
        break;
      }
    }
  }
  return level;
}

void menu_refresh_level(MenuLevel& l) {
  int32_t content = 2 * kMenuPad;
  l.has_icon_column = false;
  for (const MenuItem& m : *l.items) {
    content = sat_add(content, row_height(m));
    l.has_icon_column = l.has_icon_column || (!m.separator && m.icon);
  }
  l.content_height = content;
  l.scroll = std::clamp(l.scroll, 0, std::max(0, content - l.visible_height));
  if (l.highlight && *l.highlight >= l.items->size()) l.highlight.reset();
}

int32_t menu_row_top(const MenuLevel& level, size_t index) {
  int32_t top = kMenuPad;
  for (size_t i = 0; i < index && i < level.items->size(); ++i) top += row_height((*level.items)[i]);
  return top;
}

void menu_set_highlight(MenuLevel& level, std::optional<size_t> index) {
  level.highlight = index;
  if (!index) return;
  const int32_t top = menu_row_top(level, *index), h = row_height((*level.items)[*index]);
  if (top < level.scroll) level.scroll = top;
  else if (top + h > level.scroll + level.visible_height) level.scroll = top + h - level.visible_height;
  level.scroll = std::clamp(level.scroll, 0, std::max(0, level.content_height - level.visible_height));
}

std::optional<MenuScrollbar> menu_scrollbar(const MenuLevel& l) {
  if (l.content_height <= l.visible_height) return std::nullopt;
  MenuScrollbar sb;
  sb.track = {l.x + l.width - 16, l.y + 4, 16, std::max(0, l.visible_height - 8)};
  const float track = float(sb.track.h);
  sb.thumb = std::max(20.0f, float(l.visible_height) / float(l.content_height) * track);
  sb.thumb_top = float(l.y + 4) + float(l.scroll) / float(std::max(1, l.content_height - l.visible_height)) *
                                      (track - sb.thumb);
  return sb;
}

bool menu_trailing_hit(const MenuLevel& l, int32_t x) {
  return int64_t{x} >= int64_t{l.x} + l.width - 30 && int64_t{x} < int64_t{l.x} + l.width - 12;
}

int32_t menu_drag_scroll(const MenuScrollDrag& d, const MenuLevel& l, int32_t y) {
  const int32_t scrollable = std::max(0, l.content_height - l.visible_height);
  const double moved = double(scrollable) * (double(y) - d.start_y) / std::max(1.0f, d.track - d.thumb);
  return std::clamp(sat_add(d.start_scroll, round_i32(moved)), 0, scrollable);
}

std::optional<MenuHit> menu_hit(const MenuState& menus, int32_t x, int32_t y) {
  for (size_t li = menus.levels.size(); li-- > 0;) {
    const MenuLevel& l = menus.levels[li];
    if (!l.rect().contains(x, y)) continue;
    MenuHit hit{li, std::nullopt};
    const int32_t lo = l.y + kMenuPad, hi = lo + std::max(0, l.visible_height - 2 * kMenuPad);
    if (y >= lo && y < hi) {
      int32_t top = l.y + kMenuPad - l.scroll;
      for (size_t i = 0; i < l.items->size(); ++i) {
        const int32_t h = row_height((*l.items)[i]);
        if (y >= top && y < top + h) {
          if (!(*l.items)[i].separator) hit.item = i;
          break;
        }
        top += h;
      }
    }
    return hit;
  }
  return std::nullopt;
}

void paint_menus(const MenuState& menus, Canvas& canvas, const UiTheme& t) {
  const Colour border = t.menu_border.value_or(t.border);
  const Colour accent_text = t.menu_accent_text.value_or(t.accent);
  const Colour highlight = t.menu_highlight.value_or((t.accent & 0x00FFFFFFu) | (Colour{34} << 24));
  for (size_t li = 0; li < menus.levels.size(); ++li) {
    const MenuLevel& l = menus.levels[li];
    const RectF panel = RectF::of(l.rect());
    canvas.draw_shadow(panel, std::clamp(t.menu_shadow_offset_y.value_or(3.0f), -32.0f, 32.0f),
                       std::clamp(t.menu_shadow_blur.value_or(9.0f), 0.0f, 64.0f),
                       t.menu_shadow_colour.value_or(rgba(0, 0, 0, 56)), 10);
    canvas.fill_rounded_rect(panel, 10, Paint::solid(t.menu_background.value_or(t.surface)));
    canvas.stroke_rounded_rect(panel, 10, 1.0f, Paint::solid(border));
    canvas.save_clip();
    canvas.push_clip({panel.x, panel.y + kMenuPad, panel.w, float(std::max(0, l.visible_height - 2 * kMenuPad))});
    int32_t top = l.y + kMenuPad - l.scroll;
    const std::optional<size_t> open_child =
        li + 1 < menus.levels.size() ? menus.levels[li + 1].parent_item : std::nullopt;
    for (size_t i = 0; i < l.items->size(); ++i) {
      const MenuItem& m = (*l.items)[i];
      const int32_t h = row_height(m);
      if (m.separator) {
        const float cy = float(top) + float(h) / 2;
        canvas.draw_line({float(l.x + 8), cy}, {float(l.x + l.width - 8), cy}, 1.0f, border);
        top += h;
        continue;
      }
      // GCC 12 takes the comparison with `open_child` for a read of an empty optional
      // (-Wmaybe-uninitialized inside operator==), which looks at the value only once it is set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
      const bool lit = m.enabled && (l.highlight == i || open_child == i);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      if (lit) canvas.fill_rounded_rect({float(l.x + 4), float(top + 1), float(l.width - 8), float(h - 2)}, 6,
                                        Paint::solid(highlight));
      const bool checked = m.checked && *m.checked;
      const Colour disabled = t.menu_disabled_text.value_or(t.text_disabled);
      const Colour colour = !m.enabled       ? disabled
                            : m.tone         ? tone_tint(*m.tone, t).solid
                            : (lit || checked) ? accent_text
                                               : t.menu_text.value_or(t.text_primary);
      if (m.icon) {
        canvas.draw_text(*m.icon, {float(l.x + 12), float(top), 18, float(h)}, colour, TextAlign::Center,
                         menu_font(13.5f));
      }
      int32_t right = l.x + l.width - 12;
      if (m.trailing) {
        canvas.draw_text(*m.trailing, {float(l.x + l.width - 30), float(top), 18, float(h)}, colour,
                         TextAlign::Center, menu_font(13.5f));
        right = l.x + l.width - 38;
      }
      if (!m.submenu.empty()) {
        canvas.draw_text("›", {float(right - 10), float(top), 10, float(h)}, colour, TextAlign::End, menu_font(14.5f));
        right -= 18;
      } else if (m.shortcut) {
        const int32_t sw = canvas.measure_text(*m.shortcut, menu_font(11.5f)).width;
        canvas.draw_text(*m.shortcut, {float(right - sw), float(top), float(sw), float(h)}, disabled, TextAlign::End,
                         menu_font(11.5f));
        right -= sw + 8;
      } else if (checked) {
        canvas.draw_text("✓", {float(right - 14), float(top), 14, float(h)}, accent_text, TextAlign::End,
                         menu_font(13.5f));
        right -= 20;
      }
      if (m.badge) {
        const int32_t bw = canvas.measure_text(*m.badge, menu_font(12)).width;
        const RectF pill{float(right - bw - 16), float(top + (h - 20) / 2), float(bw + 16), 20};
        const ToneTint tint = tone_tint(m.badge_tone, t);
        canvas.fill_rounded_rect(pill, 10, Paint::solid(tint.faint));
        canvas.draw_text(*m.badge, pill, tint.solid, TextAlign::Center, menu_font(12));
        right -= bw + 24;
      }
      const int32_t label_x = l.x + (l.has_icon_column ? 38 : 12);
      const float label_w = float(std::max(0, right - label_x));
      if (m.description) {
        const int32_t half = h / 2;
        canvas.draw_text(m.label, {float(label_x), float(top), label_w, float(half)}, colour, TextAlign::Start,
                         menu_font(13.5f));
        canvas.draw_text(*m.description, {float(label_x), float(top + half), label_w, float(h - half)}, disabled,
                         TextAlign::Start, menu_font(11.0f));
      } else {
        canvas.draw_text(m.label, {float(label_x), float(top), label_w, float(h)}, colour, TextAlign::Start,
                         menu_font(13.5f));
      }
      if (const std::optional<std::pair<size_t, size_t>> at = mnemonic_span(m)) {
        const std::string_view label(m.label);
        const float before = float(canvas.measure_text(label.substr(0, at->first), menu_font(13.5f)).width);
        const float width = float(canvas.measure_text(label.substr(at->first, at->second), menu_font(13.5f)).width);
        const int32_t box_h = m.description ? h / 2 : h;
        const float uy = float(top + 1 + (box_h + 13) / 2);
        canvas.draw_line({float(label_x) + before, uy}, {float(label_x) + before + width, uy}, 1.0f, colour);
      }
      top += h;
    }
    canvas.restore_clip();
    if (const std::optional<MenuScrollbar> sb = menu_scrollbar(l)) {
      canvas.fill_rounded_rect({float(l.x + l.width - 8), sb->thumb_top, 5, sb->thumb}, 2.5f, Paint::solid(border));
    }
  }
}

void open_submenu(MenuState& menus, size_t level, size_t item, int32_t W, int32_t H, TextSystem& text) {
  if (level >= menus.levels.size()) return;
  menus.levels.resize(level + 1);
  const MenuLevel& parent = menus.levels[level];
  const MenuItem& m = parent.items->at(item);
  if (m.submenu.empty() || !m.enabled) return;
  auto items = std::make_shared<const std::vector<MenuItem>>(normalise_menu(m.submenu));
  MenuLevel sub = layout_menu_level(items, parent.x + parent.width - 2,
                                    parent.y + menu_row_top(parent, item) - parent.scroll - kMenuPad, 0, W, H, text,
                                    parent.x + 2, false, 0, menus.menubar != nullptr);
  sub.parent_item = item;
  menus.levels.push_back(std::move(sub));
}

bool mnemonic_matches(std::optional<char32_t> mnemonic, char32_t c) {
  if (!mnemonic) return false;
  const auto lower = [](char32_t v) -> char32_t {
    if (v >= U'A' && v <= U'Z') return v + 32;
    if (v >= 0xC0 && v <= 0xDE && v != 0xD7) return v + 32;  // Latin-1 capitals
    return v;
  };
  return lower(*mnemonic) == lower(c);
}

MenuKeyResult menu_key(MenuState& menus, const KeyEvent& key, int32_t W, int32_t H, TextSystem& text) {
  MenuKeyResult out;
  if (!menus.open() || !key.pressed) return out;
  const size_t li = menus.levels.size() - 1;
  MenuLevel& l = menus.levels.back();
  const size_t n = l.items->size();
  const auto first_from = [&](size_t start, int dir) -> std::optional<size_t> {
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (start + n + size_t(int64_t(dir) * int64_t(k)) % n) % n;
      if (selectable((*l.items)[i])) return i;
    }
    return std::nullopt;
  };
  const auto checked_item = [&]() -> std::optional<size_t> {
    for (size_t i = 0; i < n; ++i) {
      const MenuItem& m = (*l.items)[i];
      if (selectable(m) && m.checked && *m.checked) return i;
    }
    return std::nullopt;
  };
  const auto open_sub = [&] {
    open_submenu(menus, li, *l.highlight, W, H, text);
    if (menus.levels.size() > li + 1) {
      MenuLevel& sub = menus.levels.back();
      for (size_t i = 0; i < sub.items->size(); ++i) {
        if (selectable((*sub.items)[i])) {
          menu_set_highlight(sub, i);
          break;
        }
      }
      return true;
    }
    return false;
  };
  if (n == 0) return out;
  switch (key.key) {
    case Key::Escape:
    case Key::Tab: out.close = true; break;
    case Key::Down:
    case Key::Up: {
      const int dir = key.key == Key::Down ? 1 : -1;
      std::optional<size_t> next;
      if (l.highlight) {
        next = first_from((*l.highlight + n + size_t(dir)) % n, dir);
      } else {
        next = checked_item();
        if (!next) next = first_from(dir > 0 ? 0 : n - 1, dir);
      }
      menu_set_highlight(l, next);
      break;
    }
    case Key::Home: menu_set_highlight(l, first_from(0, 1)); break;
    case Key::End: menu_set_highlight(l, first_from(n - 1, -1)); break;
    case Key::Left:
      if (menus.levels.size() > 1) {
        menus.levels.pop_back();
      } else if (menus.menubar) {
        out.switch_entry = -1;
      }
      break;
    case Key::Right:
      if (!(l.highlight && !(*l.items)[*l.highlight].submenu.empty() && (*l.items)[*l.highlight].enabled && open_sub()) &&
          menus.menubar) {
        out.switch_entry = 1;
      }
      break;
    case Key::Enter:
    case Key::Space:
      if (l.highlight) {
        if (!(*l.items)[*l.highlight].submenu.empty()) {
          open_sub();
        } else {
          out.activate = std::make_pair(li, *l.highlight);
        }
      }
      break;
    case Key::Character:
      if (!key.ctrl && !key.alt && !key.meta) {
        for (size_t i = 0; i < n; ++i) {
          if (selectable((*l.items)[i]) && mnemonic_matches((*l.items)[i].mnemonic, key.character)) {
            menu_set_highlight(l, i);
            break;
          }
        }
      }
      break;
    default: break;
  }
  return out;
}

MenuBar::MenuBar(std::vector<MenuBarEntry> entries)
    : ref_(std::make_shared<const MenuBarRef>(MenuBarRef{
          std::make_shared<const std::vector<MenuBarEntry>>(std::move(entries)), std::make_shared<MenuBarState>()})) {}

Element MenuBar::make(std::vector<MenuBarEntry> entries) {
  return row().set_widget(std::make_unique<MenuBar>(std::move(entries)));
}

TextExtent MenuBar::measure(int32_t, int32_t, const StyleBlock&, TextSystem& text) {
  int32_t w = 0;
  for (const MenuBarEntry& e : *ref_->entries) w = sat_add(w, sat_add(text.measure(e.title, menu_font(13.5f), false, 0).width, 20));
  return {w, 28};
}

void MenuBar::paint(const PaintArgs& args, Canvas& canvas, const StyleBlock&) {
  const UiTheme& t = *current_theme();
  MenuBarState& st = *ref_->state;
  st.rects.clear();
  int32_t x = args.box.x;
  for (size_t i = 0; i < ref_->entries->size(); ++i) {
    const MenuBarEntry& e = (*ref_->entries)[i];
    const int32_t w = sat_add(canvas.measure_text(e.title, menu_font(13.5f)).width, 20);
    const IntRect r{x, args.box.y, w, args.box.h};
    st.rects.push_back(r);
    if (st.active && st.index == i) {
      canvas.fill_rounded_rect(RectF::of(r), 6, Paint::solid(t.menu_highlight.value_or((t.accent & 0x00FFFFFFu) | (Colour{34} << 24))));
    }
    canvas.draw_text(e.title, RectF::of(r), t.menu_text.value_or(t.text_primary), TextAlign::Center, menu_font(13.5f));
    x = sat_add(x, w);
  }
}

bool MenuBar::event(EventContext& ctx, const Event& e) {
  if (e.kind != Event::Kind::Press || e.button != 0) return false;
  const MenuBarState& st = *ref_->state;
  for (size_t i = 0; i < st.rects.size(); ++i) {
    if (!st.rects[i].contains(e.x, e.y)) continue;
    if (auto r = menubar_request(ref_, i, false)) ctx.open_menu(std::move(*r));
    return true;
  }
  return false;
}

std::optional<MenuRequest> menubar_request(const std::shared_ptr<const MenuBarRef>& bar, size_t index, bool from_keyboard) {
  if (!bar || index >= bar->entries->size()) return std::nullopt;
  const MenuBarEntry& e = (*bar->entries)[index];
  if (!e.build) return std::nullopt;
  auto items = e.build(from_keyboard);
  if (items.empty()) return std::nullopt;
  const IntRect r = index < bar->state->rects.size() ? bar->state->rects[index] : IntRect{};
  MenuRequest req;
  req.items = std::make_shared<const std::vector<MenuItem>>(std::move(items));
  req.x = r.x;
  req.y = r.bottom();
  req.flip_up = true;
  req.anchor_top = r.y;
  req.click_through = true;
  req.rebuild = std::make_shared<const std::function<std::vector<MenuItem>()>>(
      [build = e.build, from_keyboard] { return build(from_keyboard); });
  req.menubar = bar;
  bar->state->index = index;
  return req;
}

}  // namespace tolvui
