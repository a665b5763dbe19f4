#include "kavelune/ui/popup_menu.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kavelune/base/log.h"
#include "kavelune/platform/clipboard.h"
#include "kavelune/ui/draw/canvas.h"
#include "kavelune/ui/draw/shadow.h"

namespace kavelune::ui {

namespace {

constexpr std::string_view kLogTargetPopupMenu = "kavelune_ui::popup_menu";
// A glyph the CJK fonts carry too; the geometric arrows are missing from some of them.
constexpr const char* kSubmenuArrow = "›";
constexpr uint32_t kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20, kVkLeft = 0x25, kVkUp = 0x26,
                   kVkRight = 0x27, kVkDown = 0x28;

bool selectable(const MenuItem& item) { return item.kind != MenuItemKind::Separator && item.enabled; }

float edge(const std::optional<theme::Dimension>& d, float scale, float fallback) {
  return theme::theme_length_px(d, scale, 0, fallback);
}

draw::LayoutBox text_child(std::string text, Color color, const MenuLook& look) {
  draw::LayoutBox box;
  box.text = std::move(text);
  box.text_color = color;
  box.font_family = look.font_family;
  return box;
}

bool contains(const platform::ScreenRect& r, ScreenPoint p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

Margins menu_margins(const MenuLook& look) {
  if (!look.shadow) return {};
  const draw::ShadowSpec& s = *look.shadow;
  return shadow_margins({true, s.offset_x, s.offset_y, s.blur, s.spread, s.spread_offset_x, s.spread_offset_y});
}

}  // namespace

void copy_text_to_clipboard(std::string_view text) {
  if (auto ok = platform::set_clipboard_text(text); !ok) log::warn(kLogTargetPopupMenu, "写剪贴板失败: {}", ok.error().message);
}

MenuLevelLayout layout_menu_level(const std::vector<MenuItem>& items, std::optional<size_t> highlight,
                                  const MenuLook& look, float s, draw::TextEngine& engine, float left, float top) {
  const float f = look.font_size;
  const float row_height = std::ceil(f * 1.9f * s);
  const theme::ResolvedNode empty;
  const theme::ResolvedNode& item_node = look.item ? *look.item : empty;
  const theme::ResolvedNode& root_node = look.root ? *look.root : empty;
  const float pad_l = edge(item_node.padding.left, s, 12 * s);
  const float pad_t = edge(item_node.padding.top, s, 4 * s);
  const float pad_r = edge(item_node.padding.right, s, pad_l);
  const float pad_b = edge(item_node.padding.bottom, s, pad_t);
  const float item_radius = std::max(0.0f, edge(item_node.border_radius, s, 4 * s));
  const float root_l = edge(root_node.padding.left, s, 4 * s);
  const float root_t = edge(root_node.padding.top, s, root_l);
  const float root_r = edge(root_node.padding.right, s, root_l);
  const float root_b = edge(root_node.padding.bottom, s, root_l);

  const draw::TextStyle style{.family = look.font_family, .size = engine.base_size()};
  const bool has_check = std::any_of(items.begin(), items.end(), [](const MenuItem& i) { return i.checked; });
  const float check_width = has_check ? 6 * s + engine.measure_text("✓", style).width : 0;
  float content = 0;
  for (const MenuItem& item : items) {
    if (item.kind == MenuItemKind::Separator) continue;
    float w = engine.measure_text(item.label, style).width + check_width;
    if (item.kind == MenuItemKind::Submenu) w += 12 * s + engine.measure_text(kSubmenuArrow, style).width;
    content = std::max(content, w);
  }
  content += pad_l + pad_r;
  const float min_width = look.min_width ? edge(look.min_width, s, 90 * s) : 90 * s;
  const float row_width = std::max(content, min_width);

  MenuLevelLayout out;
  draw::LayoutBox& root = out.root;
  root.vertical = true;
  root.background = look.background;
  root.gradient = look.gradient;
  root.image = look.image;
  root.layers = look.layers;
  root.border = draw::BoxBorder{look.border, look.border_width};
  root.radius = look.radius;
  root.padding = {root_l, root_t, root_r, root_b};
  root.font_family = look.font_family;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.kind == MenuItemKind::Separator) {
      draw::LayoutBox line;
      line.width = row_width;
      line.height = std::max(s, 1.0f);
      line.margin.top = line.margin.bottom = 3 * s;
      line.background = look.separator;
      root.children.push_back(std::move(line));
      continue;
    }
    const bool lit = highlight == i;
    const Color color = !item.enabled ? look.disabled : lit ? look.hover_text : look.text;
    draw::LayoutBox row;
    row.width = row_width;
    row.height = row_height;
    row.padding = {pad_l, pad_t, pad_r, pad_b};
    row.radius = item_radius;
    row.align = 1;
    row.id = int32_t(i);
    if (lit && item.enabled) row.background = look.hover_background;
    if (has_check) {
      draw::LayoutBox check = text_child(item.checked ? "✓" : "", color, look);
      check.width = check_width;
      row.children.push_back(std::move(check));
    }
    row.children.push_back(text_child(item.label, color, look));
    if (item.kind == MenuItemKind::Submenu) {
      draw::LayoutBox spacer;
      spacer.grow = true;
      row.children.push_back(std::move(spacer));
      row.children.push_back(text_child(kSubmenuArrow, color, look));
    }
    root.children.push_back(std::move(row));
  }
  const draw::TextSize measured = draw::measure(root, engine);
  out.width = std::max(80, int32_t(std::ceil(measured.width)));
  out.height = std::max(24, int32_t(std::ceil(measured.height)));
  root.measured = {float(out.width), float(out.height)};
  draw::arrange(root, left, top);
  std::vector<draw::HitRegion> regions;
  draw::collect_hit_regions(root, regions);
  for (const auto& r : regions) out.hits.push_back({size_t(r.id), r.x, r.y, r.width, r.height});
  return out;
}

ScreenPoint place_menu(platform::WindowSystem& ws, MenuPlacement placement, int32_t x, int32_t y, int32_t x2,
                       int32_t y2, int32_t w, int32_t h, float scale) {
  const auto monitor = ws.monitor_near({x, y});
  ScreenPoint p{x, y};
  switch (placement) {
    case MenuPlacement::Below: break;
    case MenuPlacement::Above:
      p.y = y - h;
      if (monitor && p.y < monitor->work.top) p.y = y2;
      break;
    case MenuPlacement::Side: {
      const int32_t gap = draw::round_px(6 * scale);
      if (!monitor) {
        p = {x2 + gap, y2 - h};
        break;
      }
      const platform::ScreenRect& r = monitor->work;
      p.x = int64_t{x2} + gap + w <= r.right ? x2 + gap : x - gap - w;
      if (p.x < r.left) p.x = x2 + gap;
      p.y = y2 - h < r.top ? y : y2 - h;
      break;
    }
  }
  const auto here = ws.monitor_near(p);
  if (!here) return p;
  const platform::ScreenRect& r = here->work;
  p.x = std::max(std::min(p.x, r.right - w), r.left);
  if (int64_t{p.y} + h > r.bottom) p.y -= h;  // flips above the point rather than being pushed up
  p.y = std::max(p.y, r.top);
  return p;
}

std::optional<size_t> step_highlight(const std::vector<MenuItem>& items, std::optional<size_t> from, int direction) {
  const int64_t n = int64_t(items.size());
  if (n == 0) return from;
  int64_t index = from ? int64_t(*from) : (direction > 0 ? -1 : 0);
  for (int64_t k = 0; k < n; ++k) {
    index = ((index + direction) % n + n) % n;
    if (selectable(items[size_t(index)])) return size_t(index);
  }
  return from;
}

Result<std::unique_ptr<PopupMenu>> PopupMenu::create(platform::WindowSystem& ws, draw::TextEngine engine,
                                                     std::optional<Sender<view::UiEvent>> events, StageWriter stage,
                                                     float scale) {
  std::unique_ptr<PopupMenu> menu(new PopupMenu(ws, std::move(engine), std::move(events), std::move(stage), scale));
  if (!menu->ensure_windows(1)) return fail("CreateWindowExW: the popup menu's first window");
  return menu;
}

PopupMenu::PopupMenu(platform::WindowSystem& ws, draw::TextEngine engine, std::optional<Sender<view::UiEvent>> events,
                     StageWriter stage, float scale)
    : ws_(ws), engine_(std::move(engine)), stage_(std::move(stage)), state_(std::make_shared<MenuState>()),
      look_(initial_menu_look(scale)), scale_(scale) {
  state_->events = std::move(events);
  engine_.set_base_size(look_.font_size * scale_);
}

PopupMenu::~PopupMenu() {
  for (Window& w : windows_) ws_.set_pointer_handler(w.window.id(), {});
}

bool PopupMenu::ensure_windows(size_t count) {
  while (windows_.size() < count) {
    auto window = LayeredWindow::create(ws_, kPopupMenuClass, 160, 120, stage_);
    if (!window) return false;
    const platform::WindowId id = window->id();
    windows_.push_back(Window{std::move(*window), std::nullopt, {}});
    ws_.set_pointer_handler(id, [this, id](const platform::PointerMessage& m) { return handle(id, m); });
  }
  return true;
}

void PopupMenu::apply_theme(std::shared_ptr<const theme::ResolvedTheme> theme) {
  apply_menu_palette(look_, std::move(theme), scale_);
  engine_.set_base_size(look_.font_size * scale_);
  state_->margins = menu_margins(look_);
}

void PopupMenu::send(view::UiEvent event) {
  if (state_->events) state_->events->send(std::move(event));
}

void PopupMenu::show(command::ShowMenu menu) {
  if (menu.items.empty()) return;
  if (!ensure_windows(1)) return;
  if (menu.x == INT32_MIN || menu.y == INT32_MIN) {
    const ScreenPoint cursor = ws_.cursor_pos().value_or(ScreenPoint{});
    menu.x = cursor.x, menu.y = cursor.y;
  }
  const auto monitor = ws_.monitor_near({menu.x, menu.y});
  const float scale = platform::scale_for_dpi(monitor ? monitor->dpi : 0);
  if (std::fabs(scale - scale_) > 0.01f) {
    scale_ = scale;
    if (look_.theme) {
      apply_menu_palette(look_, look_.theme, scale_);
    } else {
      look_ = initial_menu_look(scale_);
    }
    engine_.set_base_size(look_.font_size * scale_);
    state_->margins = menu_margins(look_);
  }
  const MenuLevelLayout root = layout_menu_level(menu.items, std::nullopt, look_, scale_, engine_);
  origin_ = place_menu(ws_, menu.placement, menu.x, menu.y, menu.x2, menu.y2, root.width, root.height, scale_);
  state_->levels.clear();
  state_->levels.push_back(MenuLevel{std::move(menu.items), {}, std::nullopt, {}, false});
  state_->dirty = state_->close = false;
  for (Window& w : windows_) w.cache.reset();
  draw_levels();
  open_ = true;
  ws_.set_cursor(platform::CursorShape::arrow);
  ws_.capture_pointer(windows_[0].window.id());
  buttons_down_ = ws_.pointer_buttons_down();
}

void PopupMenu::draw_levels() {
  MenuState& st = *state_;
  if (!ensure_windows(st.levels.size())) return;
  const Margins m = st.margins;
  const float s = scale_;
  for (size_t i = 0; i < st.levels.size(); ++i) {
    MenuLevel& level = st.levels[i];
    MenuLevelLayout layout =
        layout_menu_level(level.items, level.highlight, look_, s, engine_, float(m.left), float(m.top));
    const int32_t w = layout.width, h = layout.height;
    ScreenPoint pos = origin_;
    bool left_side = false;
    if (i > 0) {
      const MenuLevel& parent = st.levels[i - 1];
      const platform::ScreenRect& pr = parent.rect;
      const int32_t overlap = int32_t(3 * s), drop = int32_t(4 * s);
      float item_y = 0;
      for (const MenuHit& hit : parent.hits) {
        if (parent.highlight == hit.index) item_y = hit.y - float(m.top);
      }
      const int32_t x_right = pr.right - overlap, x_left = pr.left - w + overlap;
      int32_t y = pr.top + int32_t(item_y) - drop;
      if (const auto monitor = ws_.monitor_near({pr.left, pr.top})) {
        const platform::ScreenRect& r = monitor->work;
        left_side = parent.opened_left ? x_left >= r.left : int64_t{x_right} + w > r.right;
        int32_t x = std::max(r.left, left_side ? x_left : x_right);
        if (int64_t{y} + h > r.bottom) y = r.bottom - h;
        pos = {x, std::max(r.top, y)};
      } else {
        left_side = parent.opened_left;
        pos = {left_side ? x_left : x_right, y};
      }
    }
    level.opened_left = left_side;
    level.hits = std::move(layout.hits);
    level.rect = {pos.x, pos.y, pos.x + w, pos.y + h};

    Window& win = windows_[i];
    const platform::ScreenRect window_rect{pos.x - m.left, pos.y - m.top, pos.x + w + m.right, pos.y + h + m.bottom};
    const bool same_content = win.cache && win.cache->items == level.items && win.cache->highlight == level.highlight &&
                              win.cache->rect.width() == window_rect.width() &&
                              win.cache->rect.height() == window_rect.height();
    if (same_content && win.cache->rect == window_rect) continue;
    if (!same_content) {
      win.pixels.reset(uint32_t(window_rect.width()), uint32_t(window_rect.height()));
      if (look_.shadow) {
        const draw::ShadowSpec& sh = *look_.shadow;
        draw::draw_shadow(win.pixels, float(m.left), float(m.top), float(w), float(h), look_.radius, sh.blur,
                          sh.spread, sh.offset_x + sh.spread_offset_x, sh.offset_y + sh.spread_offset_y, sh.color);
      }
      draw::paint_box(layout.root, win.pixels, engine_);
      (void)win.window.show_frame(win.pixels.pixels, window_rect.left, window_rect.top, window_rect.width(),
                                  window_rect.height());
    } else {
      win.window.show_at(window_rect.left, window_rect.top, window_rect.width(), window_rect.height());
    }
    win.cache = RenderCache{level.items, level.highlight, window_rect};
  }
  for (size_t i = st.levels.size(); i < windows_.size(); ++i) {
    windows_[i].window.hide();
    windows_[i].cache.reset();
  }
}

std::optional<std::pair<size_t, std::optional<size_t>>> PopupMenu::hit(ScreenPoint p) const {
  const MenuState& st = *state_;
  for (size_t d = st.levels.size(); d-- > 0;) {
    const MenuLevel& level = st.levels[d];
    if (!contains(level.rect, p)) continue;
    const float cx = float(p.x - (level.rect.left - st.margins.left));
    const float cy = float(p.y - (level.rect.top - st.margins.top));
    for (const MenuHit& h : level.hits) {
      if (cx >= h.x && cx <= h.x + h.width && cy >= h.y && cy <= h.y + h.height) {
        return std::pair{d, std::optional<size_t>(h.index)};
      }
    }
    return std::pair{d, std::optional<size_t>()};
  }
  return std::nullopt;
}

void PopupMenu::open_submenu(size_t level, bool keyboard) {
  MenuState& st = *state_;
  if (level + 1 != st.levels.size()) return;
  const MenuLevel& current = st.levels[level];
  if (!current.highlight || *current.highlight >= current.items.size()) return;
  const MenuItem& item = current.items[*current.highlight];
  if (item.kind != MenuItemKind::Submenu) return;
  MenuLevel sub{item.children, {}, std::nullopt, {}, false};
  if (keyboard) sub.highlight = step_highlight(sub.items, std::nullopt, +1);
  st.levels.push_back(std::move(sub));
  st.dirty = true;
}

bool PopupMenu::handle(platform::WindowId window, const platform::PointerMessage& m) {
  MenuState& st = *state_;
  if (m.kind == platform::PointerKind::set_cursor) {
    ws_.set_cursor(platform::CursorShape::arrow);
    return true;
  }
  if (!open_ || st.levels.empty()) return false;
  const auto rect = ws_.window_rect(window).value_or(platform::ScreenRect{});
  const ScreenPoint p{rect.left + m.x, rect.top + m.y};
  const auto where = hit(p);
  auto set_highlight = [&](size_t d, std::optional<size_t> index) {
    if (st.levels[d].highlight == index) return;
    st.levels[d].highlight = index;
    st.dirty = true;
  };
  switch (m.kind) {
    case platform::PointerKind::move: {
      if (!where) {
        set_highlight(st.levels.size() - 1, std::nullopt);
        return true;
      }
      const auto [d, index] = *where;
      const bool top_most = d + 1 == st.levels.size();
      if (index && selectable(st.levels[d].items[*index])) {
        if (st.levels[d].highlight != index) {
          set_highlight(d, index);
          st.levels.resize(d + 1);
          st.dirty = true;
        }
        if (st.levels[d].items[*index].kind == MenuItemKind::Submenu && d + 1 == st.levels.size()) open_submenu(d, false);
      } else if (top_most) {
        set_highlight(d, std::nullopt);
      }
      return true;
    }
    case platform::PointerKind::left_down: {
      if (!where || !where->second) return true;
      const auto [d, index] = *where;
      const MenuItem& item = st.levels[d].items[*index];
      if (!selectable(item)) return true;
      if (st.levels[d].highlight != index || st.levels.size() > d + 1) {
        st.levels[d].highlight = index;
        st.levels.resize(d + 1);
        st.dirty = true;
      }
      if (item.kind == MenuItemKind::Submenu) {
        open_submenu(d, false);
      } else {
        const MenuCommand command = item.command;
        st.close = true;
        send(view::event::MenuPicked{command});
      }
      return true;
    }
    case platform::PointerKind::right_down:
      st.close = true;
      send(view::event::MenuDismissed{});
      return true;
    default: return false;
  }
}

void PopupMenu::key(uint32_t vk) {
  if (!open_) return;
  MenuState& st = *state_;
  if (st.levels.empty()) return;
  const size_t top = st.levels.size() - 1;
  MenuLevel& level = st.levels[top];
  switch (vk) {
    case kVkReturn:
    case kVkSpace: {
      if (!level.highlight || *level.highlight >= level.items.size()) break;
      const MenuItem& item = level.items[*level.highlight];
      if (item.kind == MenuItemKind::Separator || !item.enabled) break;
      if (item.kind == MenuItemKind::Submenu) {
        open_submenu(top, true);
      } else {
        st.close = true;
        send(view::event::MenuPicked{item.command});
      }
      break;
    }
    case kVkRight: open_submenu(top, true); break;
    case kVkLeft:
      if (st.levels.size() > 1) {
        st.levels.pop_back();
        st.dirty = true;
        break;
      }
      [[fallthrough]];
    case kVkEscape:
      st.close = true;
      send(view::event::MenuDismissed{});
      break;
    case kVkUp:
    case kVkDown: {
      const auto next = step_highlight(level.items, level.highlight, vk == kVkDown ? +1 : -1);
      if (next != level.highlight) {
        level.highlight = next;
        st.dirty = true;
      }
      break;
    }
    default: break;
  }
  poll();
}

void PopupMenu::poll() {
  if (!open_) return;
  MenuState& st = *state_;
  const bool down = ws_.pointer_buttons_down();
  if (down && !buttons_down_) {
    const ScreenPoint cursor = ws_.cursor_pos().value_or(ScreenPoint{INT32_MIN, INT32_MIN});
    const bool inside = std::any_of(st.levels.begin(), st.levels.end(),
                                    [&](const MenuLevel& l) { return contains(l.rect, cursor); });
    if (!inside) {
      log::debug(kLogTargetPopupMenu, "PopupMenu: 检测到菜单外按下 → 关闭");
      st.close = true;
      send(view::event::MenuDismissed{});
    }
  }
  buttons_down_ = down;
  if (st.close) {
    close();
  } else if (st.dirty) {
    st.dirty = false;
    draw_levels();
  }
}

void PopupMenu::close() {
  if (!open_) return;
  ws_.release_pointer();
  for (Window& w : windows_) {
    w.window.hide();
    w.cache.reset();
  }
  open_ = false;
  state_->levels.clear();
  state_->dirty = state_->close = false;
}

void PopupMenu::dismiss() {
  if (!open_) return;
  close();
  send(view::event::MenuDismissed{});
}

}  // namespace kavelune::ui
