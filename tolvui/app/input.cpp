// Pointer, key and drop events: hit paths, hover, capture, and applying what handlers return.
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
namespace {

std::function<void(const std::string&)>& open_url_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

void set_open_url_hook(std::function<void(const std::string&)> hook) { open_url_hook() = std::move(hook); }

bool open_url_allowed(std::string_view url) {
  const auto starts = [&](std::string_view p) {
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    }
    return true;
  };
  return starts("https://") || starts("http://");
}

void WindowState::merge_repaint(const EventOutcome& o, NodeId node) {
  if (o.repaint_all) force_full_ = true;
  if (o.repaint_rect) add_damage(*o.repaint_rect);
  if (o.repaint && tree_.is_live(node)) {
    const Node* n = tree_.node(node);
    const int32_t m = shadow_margin(n->style.shadow, true);
    const IntRect r = tree_.absolute_rect(node);
    add_damage({sat_sub(r.x, m), sat_sub(r.y, m), sat_add(r.w, 2 * m), sat_add(r.h, 2 * m)});
  }
}

bool WindowState::apply_outcome(const EventOutcome& o, NodeId node, bool from_key, std::optional<IntPoint> press) {
  bool repaint = o.repaint || o.repaint_all;
  window_requests_.insert(window_requests_.end(), o.windows.begin(), o.windows.end());
  if (o.focus && tree_.is_live(node)) {
    const bool other = focused_ && *focused_ != node;
    move_focus(node, from_key);
    repaint = repaint || from_key || other;
  } else if (press && focused_) {
    const auto hit = tree_.hit_test(press->x, press->y);
    const auto path = hit ? tree_.path_to_root(*hit) : std::vector<NodeId>{};
    if (std::find(path.begin(), path.end(), *focused_) == path.end()) {
      move_focus(std::nullopt, false);
      repaint = true;
    }
  }
  if (o.close) {
    if (close_request()) close_now_ = true;
  }
  if (o.menu) open_menu(*o.menu), repaint = true;
  if (o.open_url) {
    if (!open_url_allowed(*o.open_url)) {
      kavelune::log::warn("tolvui", "[tolvui] 不打开非网页链接: {}", *o.open_url);
    } else if (open_url_hook()) {
      open_url_hook()(*o.open_url);
    }
  }
  if (o.command != WindowCommand::None) command_ = o.command;
  if (o.toast) show_toast(*o.toast), repaint = true;
  if (o.request) pending_request_ = o.request;
  merge_repaint(o, node);
  return repaint || o.repaint_rect.has_value();
}

bool WindowState::deliver(NodeId id, const Event& e, EventOutcome& merged, bool& consumed) {
  consumed = false;
  if (!tree_.is_live(id) || !tree_.ancestors_enabled(id)) return false;
  Node* n = tree_.node(id);
  EventContext ctx{tree_, id, tree_.absolute_rect(id), {}};
  if (n->on_event) {
    EventHandler handler = n->on_event;
    consumed = handler(ctx, e);
  }
  n = tree_.node(id);
  if (!consumed && n && n->widget) {
    std::unique_ptr<Widget> w = std::move(n->widget);
    n->widget = std::make_unique<EmptyWidget>();
    consumed = w->event(ctx, e);
    if (Node* back = tree_.node(id)) back->widget = std::move(w);
  }
  EventOutcome& o = ctx.outcome;
  // A visual change on a move or a key repaints the node's box; on anything else the window.
  if (o.repaint && e.kind != Event::Kind::Move && e.kind != Event::Kind::Key) o.repaint_all = true;
  if (o.capture == EventOutcome::Capture::Take) captured_ = id;
  if (o.capture == EventOutcome::Capture::Release) captured_.reset();
  // Merged along the path: flags or-ed, a later request replaces an earlier one, windows
  // collect; the whole is applied once the event has been delivered.
  merge_repaint(o, id);
  if (o.focus) merge_focus_ = id;
  merged.repaint = merged.repaint || o.repaint || o.repaint_all;
  merged.close = merged.close || o.close;
  if (o.command != WindowCommand::None) merged.command = o.command;
  if (o.menu) merged.menu = std::move(o.menu);
  if (o.open_url) merged.open_url = std::move(o.open_url);
  if (o.toast) merged.toast = std::move(o.toast);
  if (o.request) merged.request = std::move(o.request);
  merged.windows.insert(merged.windows.end(), o.windows.begin(), o.windows.end());
  return o.repaint || o.repaint_all;
}

bool WindowState::finish_merged(EventOutcome& merged, bool from_key, std::optional<IntPoint> press) {
  const std::optional<NodeId> focus = std::exchange(merge_focus_, std::nullopt);
  merged.focus = focus.has_value();
  const bool repaint = merged.repaint;
  merged.repaint = merged.repaint_all = false;  // the damage is merged already
  const NodeId at = focus.value_or(tree_.root.value_or(NodeId{}));
  return apply_outcome(merged, at, from_key, press) || repaint;
}

void WindowState::set_hover(std::optional<NodeId> node, EventOutcome& merged) {
  if (node == hovered_) return;
  const auto old_path = hovered_ ? tree_.path_to_root(*hovered_) : std::vector<NodeId>{};
  const auto new_path = node ? tree_.path_to_root(*node) : std::vector<NodeId>{};
  const auto on = [](const std::vector<NodeId>& p, NodeId id) { return std::find(p.begin(), p.end(), id) != p.end(); };
  bool consumed = false;
  for (const NodeId id : old_path) {
    if (!on(new_path, id)) deliver(id, Event::pointer(Event::Kind::Leave, pointer_.x, pointer_.y), merged, consumed);
  }
  for (auto it = new_path.rbegin(); it != new_path.rend(); ++it) {
    if (!on(old_path, *it)) deliver(*it, Event::pointer(Event::Kind::Enter, pointer_.x, pointer_.y), merged, consumed);
  }
  hovered_ = node;
  hover_since_ms_ = now_ms();
  if (hover_tooltip()) force_full_ = true;
}

bool WindowState::dispatch_pointer(const Event& e, bool right_button) {
  EventOutcome merged;
  merge_focus_.reset();
  const bool had_capture = captured_.has_value();
  const bool press_starts = e.kind == Event::Kind::Press && !captured_;
  if (e.kind == Event::Kind::Move) {
    if (captured_) {
      bool c = false;
      deliver(*captured_, e, merged, c);
    } else {
      set_hover(tree_.hit_test(e.x, e.y), merged);
      if (hovered_) {
        bool c = false;
        for (const NodeId id : tree_.path_to_root(*hovered_)) {
          deliver(id, e, merged, c);
          if (c) break;
        }
      }
    }
    last_consumed_ = false;
    return finish_merged(merged, false, std::nullopt);
  }
  if (e.kind == Event::Kind::Press && !captured_) {
    for (const NodeId l : tree_.layers) {
      const Node* n = tree_.node(l);
      if (n == nullptr || !n->open_signal || !tree_.is_shown(l) || !n->open_signal->try_get().value_or(false)) continue;
      const bool inside = tree_.absolute_rect(l).contains(e.x, e.y) ||
                          (n->parent && tree_.absolute_rect(*n->parent).contains(e.x, e.y));
      if (!inside) {
        n->open_signal->set(false);
        force_full_ = true;
        merged.repaint = true;
      }
    }
  }
  if (e.kind == Event::Kind::Wheel && !captured_) {
    if (const auto target = tree_.scroll_target(e.x, e.y, e.wheel < 0)) {
      Node* n = tree_.node(*target);
      const int32_t view = std::max(0, n->rect.h - n->padding.top - n->padding.bottom);
      const int32_t max_off = std::max(0, n->content_height - view);
      const int32_t off = std::clamp(sat_add(n->scroll_offset, round_i32(-e.wheel / 120.0 * 48)), 0, max_off);
      if (off != n->scroll_offset) {
        n->scroll_offset = off;
        relayout_pending_ = true;
        force_full_ = true;
        return true;
      }
    }
    return merged.repaint;
  }
  const std::optional<NodeId> target = captured_ ? captured_ : tree_.hit_test(e.x, e.y);
  if (!target) {
    if (e.kind == Event::Kind::Press && focused_) {
      move_focus(std::nullopt, false);
      merged.repaint = true;
    }
    return finish_merged(merged, false, std::nullopt);
  }
  bool consumed = false;
  for (const NodeId id : tree_.path_to_root(*target)) {
    const Node* n = tree_.node(id);
    if (n == nullptr) continue;
    if (right_button && !(n->widget && n->widget->wants_all_buttons()) && !n->context_menu) continue;
    deliver(id, e, merged, consumed);
    n = tree_.node(id);
    if (right_button && e.kind == Event::Kind::Press && !consumed && n && n->context_menu && !menus_.open()) {
      EventContext ctx{tree_, id, tree_.absolute_rect(id), {}};
      (*n->context_menu)(ctx);
      if (ctx.outcome.menu) {
        ctx.outcome.menu->x = e.x;
        ctx.outcome.menu->y = e.y;
        ctx.outcome.menu->click_through = true;
        merged.menu = std::move(ctx.outcome.menu);
      }
      merged.repaint = true;
      break;
    }
    if (consumed) break;
  }
  last_consumed_ = consumed;
  if (had_capture && !captured_) {
    hovered_.reset();
    set_hover(tree_.hit_test(e.x, e.y), merged);
  }
  // A press that starts without a capture blurs the focus when it lands outside it.
  const bool blur_check = press_starts && !captured_;
  return finish_merged(merged, false, blur_check ? std::optional(IntPoint{e.x, e.y}) : std::nullopt);
}

bool WindowState::pointer_event(const PointerEvent& pe) {
  install_chrome();
  const IntPoint p = pe.x == -1 && pe.y == -1 ? IntPoint{-1, -1} : to_logical(pe.x, pe.y);
  pointer_ = p;
  const uint64_t now = now_ms();
  if (pe.kind == PointerKind::Down && fling_.phase != FlingState::Phase::Idle) {
    if (Node* n = tree_.node(fling_.node)) n->overscroll = 0;
    fling_.phase = FlingState::Phase::Idle;
  }
  if (pe.kind == PointerKind::Move && tooltip_suppressed_) {
    tooltip_suppressed_ = false;
    hover_since_ms_ = now;
  }
  if (pe.kind == PointerKind::Down) tooltip_suppressed_ = true;
  // The release after a swallowed press goes to open menus first: it ends a scroll-bar drag.
  if (pe.kind == PointerKind::Up && press_swallowed_ && !menus_.open()) {
    press_swallowed_ = false;
    return false;
  }
  // Menus first: they take everything but a press outside that lets presses through.
  const bool menus_before = menus_.open();
  if (menus_.open()) {
    bool continues = false;
    menu_pointer(pe, p, continues);
    if (!continues) return true;
  }
  if (pe.kind == PointerKind::Down) {
    alt_pending_ = false;
    end_menubar_mode();
  }
  // Then toasts.
  if (!toasts_.empty()) {
    const std::optional<size_t> under = toasts_.hover(p.x, p.y, now);
    if (under) {
      force_full_ = true;
      if (pe.kind == PointerKind::Down) {
        press_swallowed_ = true;
        Toast& t = toasts_.toasts[*under];
        if (pe.button == 0 && t.close_rect && t.close_rect->contains(p.x, p.y)) {
          toasts_.toasts.erase(toasts_.toasts.begin() + long(*under));
        } else if (pe.button == 1) {
          MenuItem copy;
          copy.label = "复制内容";
          copy.action = [text = t.request.copy.value_or(t.request.text)](EventContext&) {
            if (auto r = kavelune::platform::set_clipboard_text(text); !r) {
              kavelune::log::warn("tolvui", "[tolvui] 复制失败: {}", r.error().message);
            }
          };
          open_menu({std::make_shared<const std::vector<MenuItem>>(std::vector<MenuItem>{std::move(copy)}), p.x, p.y,
                     false});
        }
      }
      return true;
    }
  }
  Event e;
  e.x = p.x;
  e.y = p.y;
  e.button = pe.button;
  switch (pe.kind) {
    case PointerKind::Down: e.kind = Event::Kind::Press; break;
    case PointerKind::Up: e.kind = Event::Kind::Release; break;
    case PointerKind::Move: e.kind = Event::Kind::Move; break;
    case PointerKind::Wheel:
      e.kind = Event::Kind::Wheel;
      e.wheel = float(pe.wheel_delta);
      break;
  }
  if (pe.kind == PointerKind::Down) press_swallowed_ = false;
  last_consumed_ = false;
  bool repaint = dispatch_pointer(e, pe.button != 0 && pe.kind != PointerKind::Move);
  if (const std::optional<NodeId> hit = tree_.hit_test(p.x, p.y)) {
    last_hit_ = {true, *hit, tree_.absolute_rect(*hit), last_consumed_};
  } else {
    last_hit_ = {false, {}, {}, last_consumed_};
  }
  if (pe.kind == PointerKind::Down && pe.button == 1 && !menus_.open() && options_.own_caption &&
      options_.caption_menu && tree_.caption_hit(p.x, p.y)) {
    open_window_menu(p);
    press_swallowed_ = true;
    repaint = true;
  }
  if (pe.kind != PointerKind::Move || repaint) relayout_pending_ = true;
  return repaint || menus_before;
}

bool WindowState::key_event(const KeyEvent& k) {
  install_chrome();
  if (k.key == Key::Alt) {
    if (k.pressed) {
      alt_pending_ = true;
      return false;
    }
    if (!std::exchange(alt_pending_, false)) return false;
    if (menus_.open()) {
      close_menus();
      end_menubar_mode();
      return true;
    }
    if (menubar_mode_) {
      end_menubar_mode();
      return true;
    }
    return start_menubar_mode();
  }
  if (k.pressed) alt_pending_ = false;
  if (menus_.open() || menubar_mode_) return menu_keys(k);
  if (!k.pressed) return false;
  bool consumed = false;
  EventOutcome merged;
  if (focused_ && tree_.is_live(*focused_)) {
    Event e;
    e.kind = Event::Kind::Key;
    e.key = k;
    merge_focus_.reset();
    deliver(*focused_, e, merged, consumed);
    const bool repaint = finish_merged(merged, true, std::nullopt);
    if (consumed) {
      relayout_pending_ = true;
      return true;
    }
    merged.repaint = repaint;
  }
  if (key_hook_ && tree_.root) {
    KeyHook hook = std::move(key_hook_);
    key_hook_ = nullptr;
    EventContext ctx{tree_, *tree_.root, tree_.absolute_rect(*tree_.root), {}};
    const bool handled = hook(ctx, k);
    if (!key_hook_) key_hook_ = std::move(hook);
    if (ctx.outcome.drop_focus) {
      move_focus(std::nullopt, false);
      initial_focus_done_ = false;
      relayout_pending_ = true;
      force_full_ = true;
    }
    if (ctx.outcome.close && close_request()) close_now_ = true;
    if (handled) {
      relayout_pending_ = true;
      force_full_ = true;
      return true;
    }
    if (ctx.outcome.drop_focus || ctx.outcome.close) merged.repaint = true;
  }
  if (k.key == Key::Tab) {
    focus_traverse(k.shift);
    return true;
  }
  if (k.key == Key::Escape) {
    if (close_request()) close_now_ = true;
    return true;
  }
  if (!k.ctrl && !k.meta) {
    if (k.key == Key::Function && k.function == 10 && !k.shift && !k.alt) return start_menubar_mode();
    if (k.key == Key::Other && k.alt && !k.shift &&
        ((k.code >= 0x30 && k.code <= 0x39) || (k.code >= 0x41 && k.code <= 0x5A))) {
      for (uint32_t i = 0; i < tree_.slots.size(); ++i) {
        const auto& slot = tree_.slots[i];
        if (!slot.node || !slot.node->widget || !tree_.is_shown({i, slot.generation})) continue;
        const auto bar = slot.node->widget->menu_bar();
        if (!bar) continue;
        for (size_t j = 0; j < bar->entries->size(); ++j) {
          if (mnemonic_matches((*bar->entries)[j].mnemonic, char32_t(k.code))) return open_menubar_entry(bar, j, true);
        }
      }
    }
  }
  return merged.repaint;
}

bool WindowState::drop_files(int32_t x, int32_t y, const std::vector<std::string>& paths) {
  install_chrome();
  force_full_ = true;
  const IntPoint p = to_logical(x, y);
  const std::optional<NodeId> hit = tree_.hit_test(p.x, p.y);
  if (!hit) return false;
  for (const NodeId id : tree_.path_to_root(*hit)) {
    Node* n = tree_.node(id);
    if (n == nullptr || !n->accepts_drops || !n->on_drop) continue;
    DropFn fn = std::move(n->on_drop);
    n->on_drop = nullptr;
    EventContext ctx{tree_, id, tree_.absolute_rect(id), {}};
    fn(ctx, paths);
    if (Node* back = tree_.node(id); back && !back->on_drop) back->on_drop = std::move(fn);
    return apply_outcome(ctx.outcome, id, false, std::nullopt);
  }
  return false;
}

bool WindowState::capture_lost() {
  force_full_ = true;
  const bool dragging = menus_.drag.has_value();
  menus_.drag.reset();
  if (!captured_) return dragging;
  EventOutcome merged;
  bool c = false;
  Event up = Event::pointer(Event::Kind::Release, -1000000, -1000000);
  const NodeId id = *captured_;
  deliver(id, up, merged, c);
  merge_focus_.reset();  // the outcome is not applied, only its repaint answered
  captured_.reset();
  return merged.repaint;
}

uint8_t WindowState::cursor_at_pointer() const {
  if (menus_.open() || !hovered_ || !tree_.is_shown(*hovered_)) return 0;
  for (const NodeId id : tree_.path_to_root(*hovered_)) {
    const Node* n = tree_.node(id);
    if (n && n->widget && n->widget->cursor() != 0) return n->widget->cursor();
  }
  return 0;
}

bool WindowState::is_drag_area(int32_t x, int32_t y) const {
  if (menus_.open()) return false;
  const IntPoint p = to_logical(x, y);
  return tree_.caption_hit(p.x, p.y);
}

bool WindowState::is_interactive_at(int32_t x, int32_t y) const {
  const IntPoint p = to_logical(x, y);
  if (menu_hit(menus_, p.x, p.y) || toasts_.hit(p.x, p.y)) return true;
  const auto hit = tree_.hit_test(p.x, p.y);
  if (!hit) return false;
  const Node* n = tree_.node(*hit);
  return n && !n->caption_area;
}

}  // namespace tolvui
